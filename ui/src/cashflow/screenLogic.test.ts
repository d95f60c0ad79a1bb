// @vitest-environment node
import type { Category } from './cashflowStore';
import { START_FILTERS, categoryFilterChoices, filtersQuery, sameFilters, type Filters } from './screenLogic';
import { plain } from '../test/text';

const cat = (id: number, name: string, parent_id: number | null = null): Category =>
  ({ id, name, description: null, parent_id, parent_name: null, sort_order: 0, is_active: true });
const tree = [cat(1, 'Travel'), cat(2, 'Taxi', 1), cat(3, 'Bus', 1), cat(4, 'Office')];

const NO_BOUNDS = { search: null, category_ids: null, payment_method: null, payment_status: null, date_from: null, date_to: null };

test.each<[string, Partial<Filters>, Category[] | null, object]>([
  ['no filter', {}, tree, {}],
  ['a root with its children', { categoryId: 1 }, tree, { category_ids: [1, 2, 3] }],
  ['a child alone', { categoryId: 2 }, tree, { category_ids: [2] }],
  ['a category of the other kind\'s tree bounds nothing', { categoryId: 1 }, null, {}],
  ['method and status', { method: 'card', status: 'pending' }, tree, { payment_method: 'card', payment_status: 'pending' }],
  ['both days', { from: '2024-03-10', to: '2024-03-31' }, tree, { date_from: '2024-03-10', date_to: '2024-03-31' }],
  ['the search trimmed', { search: ' exp-000002 ' }, tree, { search: 'exp-000002' }],
  ['a blank search is none', { search: '   ' }, tree, {}],
])('%s', (_label, f, categories, bounds) => {
  expect(filtersQuery({ ...START_FILTERS, ...f }, categories)).toEqual({ ...NO_BOUNDS, ...bounds });
});

test('two queries ask for the same rows whatever their pages, an absent key being no bound', () => {
  const q = filtersQuery({ ...START_FILTERS, categoryId: 1 }, tree);
  expect(sameFilters({ ...q, offset: 40, limit: 50 }, { ...q, offset: 0, limit: 20 })).toBe(true);
  expect(sameFilters(filtersQuery(START_FILTERS, tree), { offset: 0, limit: 20 })).toBe(true);
  expect(sameFilters(q, { ...q, category_ids: [1, 2] })).toBe(false);
  expect(sameFilters(q, { ...q, search: 'a' })).toBe(false);
});

test('the category choices group a root with children under "all of"', () => {
  expect(JSON.parse(plain(JSON.stringify(categoryFilterChoices(tree))))).toEqual([
    { value: 'all', label: 'همه دستهها' },
    { label: 'Travel', options: [{ value: 1, label: 'همهٔ Travel' }, { value: 2, label: 'Taxi' }, { value: 3, label: 'Bus' }] },
    { value: 4, label: 'Office' },
  ]);
});
