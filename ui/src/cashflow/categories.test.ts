// @vitest-environment node
import type { Category } from './cashflowStore';
import {
  categoryPathLabel, categoryPathLabels, categoryPickerOptions, categoryPickerPath, categoryTree, categoryWithChildIds, defaultCategoryId,
} from './categories';
import { categoryInputFromEditor } from './CategoryManager';

const row = (id: number, name: string, parent_id: number | null, is_active = true): Category =>
  ({ id, name, description: null, parent_id, parent_name: null, sort_order: 0, is_active });

// A: active root with an active and an inactive child; B: inactive root with a child; orphan 9.
const list = [row(1, 'A', null), row(2, 'A1', 1), row(3, 'A2', 1, false), row(4, 'B', null, false), row(5, 'B1', 4), row(9, 'X', 77)];

test('tree, labels, paths and id lists', () => {
  expect(categoryTree(list).map((r) => [r.id, r.children.map((c) => c.id)])).toEqual([[1, [2, 3]], [4, [5]]]);
  const cases: Array<[number | null, string, number[] | undefined, number[]]> = [
    [1, 'A', [1], [1, 2, 3]],
    [2, 'A / A1', [1, 2], [2]],
    [9, 'X', [77, 9], [9]],
    [42, 'fallback', undefined, [42]],
    [null, 'fallback', undefined, []],
  ];
  const labels = categoryPathLabels(list);
  for (const [id, label, path, ids] of cases) {
    expect(categoryPathLabel(list, id, 'fallback'), String(id)).toBe(label);
    expect(labels.get(id as number) ?? 'fallback', `${id} by id`).toBe(label);
    expect(categoryPickerPath(list, id), String(id)).toEqual(path);
    expect(categoryWithChildIds(list, id), String(id)).toEqual(ids);
  }
  expect(defaultCategoryId(list)).toBe(2);
  expect(defaultCategoryId([row(4, 'B', null)])).toBe(4);
  expect(defaultCategoryId([])).toBeUndefined();
});

test('the picker offers inactive categories only while they are the value', () => {
  expect(categoryPickerOptions(list)).toEqual([{ value: 1, label: 'A', children: [{ value: 2, label: 'A1' }] }]);
  expect(categoryPickerOptions(list, 3)[0].children).toEqual([{ value: 2, label: 'A1' }, { value: 3, label: 'A2' }]);
  expect(categoryPickerOptions(list, 4).map((o) => o.value)).toEqual([1, 4]);
});

test('the editor sends four members: trimmed name, parent by how it was opened, blank description as null', () => {
  const base = { name: '  پیک  ', description: '   ', is_active: false, parent_id: 8 };
  expect(categoryInputFromEditor(base, 1, true)).toEqual({ name: 'پیک', parent_id: 8, description: null, is_active: false });
  expect(categoryInputFromEditor(base, null, false)).toEqual({ name: 'پیک', parent_id: null, description: null, is_active: false });
  expect(categoryInputFromEditor({ ...base, is_active: true, description: ' d ' }, 1, false)).toEqual({ name: 'پیک', parent_id: 1, description: 'd', is_active: true });
});
