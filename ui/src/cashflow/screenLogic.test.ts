import type { CategoryRow, ExpenseRow } from './cashflowStore';
import { categoryPathLabels } from './categories';
import { START_FILTERS, categoryFilterChoices, rowFilter, searchIndex, unpaidTotal, type Filters } from './screenLogic';
import { plain } from '../test/text';

const cat = (id: number, name: string, parent_id: number | null = null): CategoryRow =>
  ({ id, name, description: null, parent_id, parent_name: null, sort_order: 0, is_active: true });
const tree = [cat(1, 'Travel'), cat(2, 'Taxi', 1), cat(3, 'Bus', 1), cat(4, 'Office')];

const e = (id: number, over: Partial<ExpenseRow>): ExpenseRow => ({
  id, expense_number: `EXP-00000${id}`, expense_date: '2024-03-20', category_id: 4, category_name: 'Office', amount: 10,
  total_amount: 10, description: null, payment_method: 'cash', payment_status: 'paid', supplier_name: null, ...over,
});

const rows = [
  e(1, { category_id: 1, expense_date: '2024-03-01' }),
  e(2, { category_id: 2, expense_date: '2024-03-10', payment_method: 'card', supplier_name: 'Ali' }),
  e(3, { category_id: 3, expense_date: '2024-03-31', payment_status: 'pending', description: 'Snacks ۲۵' }),
  e(4, { expense_date: 'not a date', category_name: 'Gone', category_id: 99 }),
];

test.each<[string, Partial<Filters>, number[]]>([
  ['no filter', {}, [1, 2, 3, 4]],
  ['a root with its children', { categoryId: 1 }, [1, 2, 3]],
  ['a child alone', { categoryId: 2 }, [2]],
  ['method', { method: 'card' }, [2]],
  ['status', { status: 'pending' }, [3]],
  ['both bounds inclusive', { from: '2024-03-10', to: '2024-03-31' }, [2, 3]],
  ['one bound drops an unreadable date', { to: '2030-01-01' }, [1, 2, 3]],
  ['search in number', { search: ' exp-000002 ' }, [2]],
  ['search in path label', { search: 'travel / bus' }, [3]],
  ['search in the stored name of a missing category', { search: 'gone' }, [4]],
  ['search in party and description', { search: 'ali' }, [2]],
  ['Persian digits match Latin ones', { search: '۰۰۰۰۰۲' }, [2]],
  ['Latin digits match Persian ones', { search: '25' }, [3]],
  ['a search never spans two fields', { search: '2travel' }, []],
])('%s', (_label, f, ids) => {
  expect(rows.filter(rowFilter('expense', { ...START_FILTERS, ...f }, tree)).map((r) => r.id)).toEqual(ids);
});

test('one search index serves several lists, each with the keys of its own rows', () => {
  const index = searchIndex('expense', categoryPathLabels(tree));
  const filter = (list: ExpenseRow[], search: string) =>
    list.filter(rowFilter('expense', { ...START_FILTERS, search }, tree, index)).map((r) => r.id);
  const reordered = [rows[3], rows[1], rows[0]];
  expect([filter(rows, 'ali'), filter(reordered, 'ali'), filter(reordered, 'gone'), filter(rows, 'gone')])
    .toEqual([[2], [2], [4], [4]]);
});

test('twenty thousand expenses filter and sum without trouble', () => {
  const many = Array.from({ length: 20_000 }, (_, i) => e(i + 1, { payment_status: i % 3 === 0 ? 'pending' : i % 3 === 1 ? 'cancelled' : 'paid', total_amount: 1000 }));
  expect(many.filter(rowFilter('expense', { ...START_FILTERS, search: 'exp-00000', from: '2024-01-01' }, tree))).toHaveLength(20_000);
  expect(unpaidTotal(many)).toBe(6_667 * 1000);
});

test('the category choices group a root with children under "all of"', () => {
  expect(JSON.parse(plain(JSON.stringify(categoryFilterChoices(tree))))).toEqual([
    { value: 'all', label: 'همه دستهها' },
    { label: 'Travel', options: [{ value: 1, label: 'همهٔ Travel' }, { value: 2, label: 'Taxi' }, { value: 3, label: 'Bus' }] },
    { value: 4, label: 'Office' },
  ]);
});
