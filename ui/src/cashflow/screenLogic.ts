// The cashflow screen's filtering and figures, kept apart from the components so that they can
// be run over large lists and tested alone.

import { toIsoDate } from '../shell/dates';
import { numberOrZero, searchKey } from '../shell/persian';
import type { CashflowKind, CashflowRecord, CategoryRow, ExpenseRow } from './cashflowStore';
import { categoryPathLabels, categoryTree, categoryWithChildIds } from './categories';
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

export function categoryFilterChoices(list: CategoryRow[]): Array<Choice | Group> {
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

// Where the search looks in the records of one kind under one category tree: the record number,
// the category label (the stored category name when the id is not in the tree), the party and the
// description, each as its search key. A record's keys are made the first time it is searched and
// kept as long as the index, so typing into the search box looks up keys instead of making them
// again for every row at every change.
export interface SearchIndex {
  keysOf: (record: CashflowRecord) => readonly string[];
}

export function searchIndex(kind: CashflowKind, labels: ReadonlyMap<number, string>): SearchIndex {
  const kept = new WeakMap<CashflowRecord, readonly string[]>();
  const income = kind === 'income';
  return {
    keysOf(record) {
      let keys = kept.get(record);
      if (!keys) {
        const r = record as Record<string, unknown>;
        keys = [
          income ? r.income_number : r.expense_number,
          labels.get(r.category_id as number) ?? String(r.category_name ?? ''),
          income ? r.customer_name : r.supplier_name,
          r.description,
        ].map(searchKey);
        kept.set(record, keys);
      }
      return keys;
    },
  };
}

// The predicate of both tables for the given filters and the active tab's tree.
export function rowFilter(
  kind: CashflowKind,
  filters: Filters,
  tree: CategoryRow[],
  index: SearchIndex = searchIndex(kind, categoryPathLabels(tree)),
): (r: CashflowRecord) => boolean {
  const ids = filters.categoryId === 'all' ? null : new Set(categoryWithChildIds(tree, filters.categoryId));
  const search = filters.search.trim();
  const needle = searchKey(search);
  const bounded = filters.from !== null || filters.to !== null;
  const income = kind === 'income';
  return (record) => {
    const r = record as Record<string, unknown>;
    if (ids && !ids.has(r.category_id as number)) return false;
    if (filters.method !== 'all' && r.payment_method !== filters.method) return false;
    if (filters.status !== 'all' && r.payment_status !== filters.status) return false;
    if (bounded) {
      const day = toIsoDate(income ? r.income_date : r.expense_date);
      if (!day) return false;
      if (filters.from !== null && day < filters.from) return false;
      if (filters.to !== null && day > filters.to) return false;
    }
    if (!search) return true;
    return index.keysOf(record).some((key) => key.includes(needle));
  };
}

export function unpaidExpenses(expenses: ExpenseRow[]): ExpenseRow[] {
  return expenses.filter((e) => e.payment_status === 'pending');
}

export function unpaidTotal(expenses: ExpenseRow[]): number {
  return unpaidExpenses(expenses).reduce((s, e) => s + numberOrZero(e.total_amount), 0);
}
