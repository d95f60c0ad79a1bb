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
// description, as one search key per record with the fields apart. The keys of a list are made the
// first time it is searched and kept with the list, so a change of the search text is one look
// into one text per row.
export interface SearchIndex {
  keysOf: (records: readonly CashflowRecord[]) => readonly string[];
}

// Stands between the fields of a search key; a search text that holds it is matched field by field.
const FIELD_APART = '\u0000';

export function searchIndex(kind: CashflowKind, labels: ReadonlyMap<number, string>): SearchIndex {
  const kept = new WeakMap<readonly CashflowRecord[], readonly string[]>();
  const income = kind === 'income';
  const keyOf = (record: CashflowRecord) => {
    const r = record as Record<string, unknown>;
    return [
      income ? r.income_number : r.expense_number,
      labels.get(r.category_id as number) ?? String(r.category_name ?? ''),
      income ? r.customer_name : r.supplier_name,
      r.description,
    ].map(searchKey).join(FIELD_APART);
  };
  return {
    keysOf(records) {
      let keys = kept.get(records);
      if (!keys) {
        keys = records.map(keyOf);
        kept.set(records, keys);
      }
      return keys;
    },
  };
}

// The predicate of both tables for the given filters and the active tab's tree, for a list's
// filter (it reads the list's search keys by the row's place).
export function rowFilter(
  kind: CashflowKind,
  filters: Filters,
  tree: CategoryRow[],
  index: SearchIndex = searchIndex(kind, categoryPathLabels(tree)),
): (r: CashflowRecord, at: number, list: readonly CashflowRecord[]) => boolean {
  const ids = filters.categoryId === 'all' ? null : new Set(categoryWithChildIds(tree, filters.categoryId));
  const search = filters.search.trim();
  const needle = searchKey(search);
  const matches = needle.includes(FIELD_APART)
    ? (key: string) => key.split(FIELD_APART).some((field) => field.includes(needle))
    : (key: string) => key.includes(needle);
  const bounded = filters.from !== null || filters.to !== null;
  const income = kind === 'income';
  let keys: readonly string[] | null = null;
  let keysList: readonly CashflowRecord[] | null = null;
  return (record, at, list) => {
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
    if (keysList !== list) {
      keysList = list;
      keys = index.keysOf(list);
    }
    return matches(keys![at]);
  };
}

export function unpaidExpenses(expenses: ExpenseRow[]): ExpenseRow[] {
  return expenses.filter((e) => e.payment_status === 'pending');
}

export function unpaidTotal(expenses: ExpenseRow[]): number {
  return unpaidExpenses(expenses).reduce((s, e) => s + numberOrZero(e.total_amount), 0);
}
