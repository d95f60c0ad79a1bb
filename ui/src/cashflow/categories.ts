// Helpers over a flat category list as the back end gives it: each top-level category followed
// by its sub-categories. Every list built here keeps the input's order.

import type { Category } from './cashflowStore';

type Id = number | null | undefined;
type List = readonly Category[] | null | undefined;

export interface CategoryNode extends Category {
  children: Category[];
}

export interface PickerOption {
  value: number;
  label: string;
  children?: PickerOption[];
}

export const isRootCategory = (row: Pick<Category, 'parent_id'>) => row.parent_id === null || row.parent_id === undefined;

export const childCategories = (list: List, id: Id): Category[] => (list ?? []).filter((c) => c.parent_id === id && id !== null && id !== undefined);

export function categoryTree(list: List): CategoryNode[] {
  return (list ?? []).filter(isRootCategory).map((root) => ({ ...root, children: childCategories(list, root.id) }));
}

export function categoryPickerOptions(list: List, current: Id = undefined): PickerOption[] {
  const offered = (c: Category) => c.is_active !== false || c.id === current;
  return categoryTree(list)
    .filter(offered)
    .map((root) => {
      const children = root.children.filter(offered).map((c) => ({ value: c.id, label: c.name }));
      return children.length ? { value: root.id, label: root.name, children } : { value: root.id, label: root.name };
    });
}

export function categoryPickerPath(list: List, id: Id): number[] | undefined {
  if (id === null || id === undefined) return undefined;
  const row = (list ?? []).find((c) => c.id === id);
  if (!row) return undefined;
  return isRootCategory(row) ? [row.id] : [row.parent_id as number, row.id];
}

export function categoryPathLabel(list: List, id: Id, fallback = ''): string {
  const rows = list ?? [];
  const row = rows.find((c) => c.id === id);
  if (!row) return fallback;
  if (isRootCategory(row)) return row.name;
  const parent = rows.find((c) => c.id === row.parent_id);
  return parent ? `${parent.name} / ${row.name}` : row.name;
}

// The label categoryPathLabel gives, for every id of the list at once: the look-up of a long list's
// rows.
export function categoryPathLabels(list: List): Map<number, string> {
  const rows = list ?? [];
  const names = new Map<number, string>();
  for (const c of rows) if (!names.has(c.id)) names.set(c.id, c.name);
  const labels = new Map<number, string>();
  for (const c of rows) {
    if (labels.has(c.id)) continue;  // the first row of an id, as the single look-up finds it
    const parent = isRootCategory(c) ? undefined : names.get(c.parent_id as number);
    labels.set(c.id, parent === undefined ? c.name : `${parent} / ${c.name}`);
  }
  return labels;
}

export function categoryWithChildIds(list: List, id: Id): number[] {
  if (id === null || id === undefined) return [];
  return [id, ...childCategories(list, id).map((c) => c.id)];
}

// The form's starting category: the first root's first child, else that root, else the first row.
export function defaultCategoryId(list: List): number | undefined {
  const rows = list ?? [];
  const root = rows.find(isRootCategory);
  if (!root) return rows[0]?.id;
  return childCategories(rows, root.id)[0]?.id ?? root.id;
}
