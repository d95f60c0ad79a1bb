import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { CategoryManager } from './CategoryManager';
import { useCashflowStore, type Category } from './cashflowStore';
import { fakeBridge, type Handlers } from '../test/fakeBridge';

const row = (id: number, name: string, parent_id: number | null, is_active = true): Category =>
  ({ id, name, description: null, parent_id, parent_name: null, sort_order: 0, is_active });
const tree = [row(1, 'ایاب و ذهاب', null), row(2, 'پیک', 1, false), row(3, 'سایر', null)];

const lists: Handlers = {
  get_expenses_page: () => ({ rows: [], total: 0 }), get_incomes_page: () => ({ rows: [], total: 0 }),
  get_expense_categories: () => tree, get_income_categories: () => [], get_pending_expense_total: () => ({ count: 0, total: 0 }),
};

// The calls of a change, without the list readings that follow it.
function bridge(extra: Handlers) {
  const calls = fakeBridge({ ...lists, ...extra });
  return () => calls.filter(([name]) => !(name in lists));
}

beforeEach(() => useCashflowStore.setState({ expenseCategories: tree, incomeCategories: [] }));

const rowOf = (name: string) => screen.getByText(name).closest('tr') as HTMLElement;
const buttonIn = (el: HTMLElement, label: string) => el.querySelector(`button[aria-label="${label}"]`) as HTMLElement;

test('a sub-category added from a top-level row goes under that row; the tree marks inactive ones', async () => {
  const sent = bridge({ add_expense_category: () => 9 });
  render(<CategoryManager open kind="expense" onClose={() => {}} />);
  expect(screen.getByText('سرفصل‌های هزینه')).toBeInTheDocument();
  fireEvent.click(screen.getByRole('button', { name: /expand row/i }));
  await screen.findByText('غیرفعال');
  fireEvent.click(buttonIn(rowOf('سایر'), 'افزودن زیرسرفصل'));
  await screen.findByText('زیرسرفصل جدید برای «سایر»');
  fireEvent.change(screen.getByPlaceholderText('مثلاً پیک موتوری'), { target: { value: '  متفرقه  ' } });
  fireEvent.click(screen.getByRole('button', { name: 'ذخیره' }));
  await waitFor(() => expect(sent()).toEqual([
    ['add_expense_category', { category: { name: 'متفرقه', parent_id: 3, description: null, is_active: true } }],
  ]));
}, 120_000);

test('a refused delete shows the back end text', async () => {
  bridge({ delete_expense_category: () => { throw 'ابتدا زیرسرفصل‌های این سرفصل را حذف کنید'; } });
  render(<CategoryManager open kind="expense" onClose={() => {}} />);
  fireEvent.click(buttonIn(rowOf('ایاب و ذهاب'), 'حذف'));
  const confirm = await waitFor(() => {
    const button = document.querySelector('.ant-popconfirm .ant-btn-primary') as HTMLElement | null;
    if (!button) throw new Error('no confirmation');
    return button;
  });
  fireEvent.click(confirm);
  await waitFor(() => expect(document.querySelector('.ant-message')?.textContent).toContain('ابتدا زیرسرفصل‌های این سرفصل را حذف کنید'));
}, 120_000);
