// The cashflow screen's filters, their choices and the query they make, kept apart from the
// components so that they can be tested alone.

import type { CashflowQuery, Category } from './cashflowStore';
import { categoryTree, categoryWithChildIds } from './categories';
import { STATUS_CHOICES } from './formLogic';

export type Tab = 'expenses' | 'incomes' | 'imprest';

export interface Filters {
  search: string;
  categoryId: number | 'all';
  method: string;
  status: string;
  // Gregorian "YYYY-MM-DD" days, or null.
  from: string | null;
  to: string | null;
}

export const START_FILTERS: Filters = { search: '', categoryId: 'all', method: 'all', status: 'all', from: null, to: null };

export const filtersDiffer = (f: Filters) =>
  f.search !== '' || f.categoryId !== 'all' || f.method !== 'all' || f.status !== 'all' || f.from !== null || f.to !== null;

export const METHOD_FILTER_CHOICES = [
  { value: 'all', label: 'همه روش‌ها' },
  { value: 'cash', label: 'نقد' },
  { value: 'card', label: 'کارت به کارت' },
  { value: 'transfer', label: 'واریز بانکی' },
  { value: 'cheque', label: 'چک' },
  { value: 'other', label: 'سایر' },
];

const ALL_STATUSES = { value: 'all', label: 'همه وضعیت‌ها' };

export const STATUS_FILTER_CHOICES = {
  expense: [ALL_STATUSES, ...STATUS_CHOICES.expense],
  income: [ALL_STATUSES, ...STATUS_CHOICES.income],
};

type Choice = { value: number | 'all'; label: string };
type Group = { label: string; options: Choice[] };

export function categoryFilterChoices(list: Category[]): Array<Choice | Group> {
  const out: Array<Choice | Group> = [{ value: 'all', label: 'همه دسته‌ها' }];
  for (const root of categoryTree(list)) {
    if (!root.children.length) out.push({ value: root.id, label: root.name });
    else
      out.push({
        label: root.name,
        options: [{ value: root.id, label: `همهٔ ${root.name}` }, ...root.children.map((c) => ({ value: c.id, label: c.name }))],
      });
  }
  return out;
}

// The filters of the screen as the query of one kind, without its page: the category with its
// sub-categories in `tree` (no category bound when the tree is not given: a chosen category belongs
// to the active tab's kind), "all" as no bound, the trimmed search text or none.
export function filtersQuery(filters: Filters, tree: Category[] | null): CashflowQuery {
  const search = filters.search.trim();
  return {
    search: search || null,
    category_ids: tree && filters.categoryId !== 'all' ? categoryWithChildIds(tree, filters.categoryId) : null,
    payment_method: filters.method === 'all' ? null : filters.method,
    payment_status: filters.status === 'all' ? null : filters.status,
    date_from: filters.from,
    date_to: filters.to,
  };
}

const FILTER_KEYS = ['search', 'category_ids', 'payment_method', 'payment_status', 'date_from', 'date_to'] as const;

// Whether two queries ask for the same rows, whatever their pages.
export function sameFilters(a: CashflowQuery, b: CashflowQuery): boolean {
  return FILTER_KEYS.every((k) => JSON.stringify(a[k] ?? null) === JSON.stringify(b[k] ?? null));
}
