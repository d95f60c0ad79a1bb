import { render, screen, waitFor, within, fireEvent, act } from '@testing-library/react';
import { ImprestPeriodsPanel } from './ImprestPeriodsPanel';
import { useImprestStore, type ImprestPeriod } from './imprestStore';
import { settingsStore } from '../settings/settingsStore';
import { fakeBridge, type Handlers } from '../test/fakeBridge';
import { squeezed } from '../test/text';

function row(id: number, fields: Partial<ImprestPeriod>): ImprestPeriod {
  return {
    id, period_number: `IMP-00000${id}`, title: `دوره ${id}`, holder_contact_id: null, holder_name: null, account_id: null,
    start_date: '2024-09-22', end_date: null, cap_amount: 0, opening_amount: 0, status: 'open', settled_at: null,
    settlement_amount: 0, notes: null, created_at: null, spent_amount: 0, charged_amount: 0, remaining_amount: 0,
    expense_count: 0, ...fields,
  };
}

// Two open periods (one overspent) and a settled one, in the back end's order.
const PERIODS = [
  row(2, { title: 'مهر', opening_amount: 1_000_000, spent_amount: 300_000, charged_amount: 200_000, remaining_amount: 900_000 }),
  row(1, { title: 'شهریور', spent_amount: 150_000, remaining_amount: -150_000, expense_count: 1 }),
  row(3, { title: 'مرداد', status: 'settled', remaining_amount: 400_000, settled_at: '2024-08-21', end_date: '2024-08-21' }),
];

function fakeBackEnd(periods: ImprestPeriod[], more: Handlers = {}) {
  return fakeBridge({
    get_imprest_periods: () => periods,
    get_financial_accounts: () => [{ id: 1, name: 'صندوق', is_default: true }],
    get_accounts_summary: () => [0, 1],
    settle_imprest_period: () => null,
    set_setting: () => null,
    ...more,
  });
}

beforeEach(() => {
  useImprestStore.setState({ periods: [], loading: false });
  act(() => settingsStore.setState({ currencyLabel: 'تومان', currencyPrecision: 0, defaultImprestPeriodId: 3 }));
});

async function renderPanel(periods = PERIODS, more: Handlers = {}) {
  const calls = fakeBackEnd(periods, more);
  render(<ImprestPeriodsPanel />);
  await waitFor(() => expect(calls.map(([n]) => n)).toContain('get_imprest_periods'));
  await waitFor(() => expect(useImprestStore.getState().loading).toBe(false));
  return calls;
}

const chipValues = () =>
  Array.from(document.querySelectorAll('.imprest-chip')).map((chip) => squeezed(chip.textContent));

const tableRows = () => Array.from(document.querySelectorAll<HTMLElement>('.imprest-periods-table tbody tr.ant-table-row'));

test('the chips count open periods and sum their remaining amounts only', async () => {
  await renderPanel();
  expect(chipValues()).toEqual(['دورههای باز۲', 'مجموع باقیمانده۷۵۰٬۰۰۰ تومان', 'کل دورهها۳']);
});

test('each row shows its figures and the actions its state allows', async () => {
  await renderPanel();
  const rows = tableRows();
  expect(rows).toHaveLength(3);
  const buttons = (r: HTMLElement) =>
    within(r).getAllByRole('button').map((b) => squeezed(b.getAttribute('aria-label') || b.textContent));
  expect(buttons(rows[0])).toEqual(['جزئیات', 'چاپ', 'انتخاب بهعنوان دورهٔ پیشفرض', 'ویرایش', 'تسویه', 'حذف']);
  expect(buttons(rows[2])).toEqual(['جزئیات', 'چاپ', 'بازگشایی']);
  // The settled default keeps its tag; an overspent period shows its remaining amount as an error.
  expect(squeezed(rows[2].textContent)).toContain('پیشفرض');
  expect(rows[1].querySelector('.imprest-remaining')?.className).toContain('danger');
  expect(rows[0].querySelector('.imprest-remaining')?.className).toContain('success');
  expect(squeezed(rows[0].textContent)).toContain('IMP-۰۰۰۰۰۲');
  expect(squeezed(rows[2].textContent)).toContain('۱۴۰۳/۰۵/۳۱');
});

test('with no period the warning and zero chips are shown', async () => {
  await renderPanel([]);
  expect(chipValues()).toEqual(['دورههای باز۰', 'مجموع باقیمانده۰ تومان', 'کل دورهها۰']);
  expect(squeezed(screen.getByRole('alert').textContent)).toContain('هنوز دوره تنخواه ایجاد نکردهاید');
});

test('settling proposes the spent amount, and a cleared amount settles with 0', async () => {
  const calls = await renderPanel();
  fireEvent.click(within(tableRows()[0]).getByRole('button', { name: /تسویه/ }));
  const dialog = await screen.findByRole('dialog');
  const amount = within(dialog).getByRole('spinbutton');
  expect(amount).toHaveValue('۳۰۰٬۰۰۰');
  expect(squeezed(dialog.textContent)).toContain('مصرفشده: ۳۰۰٬۰۰۰ تومان');
  fireEvent.change(amount, { target: { value: '' } });
  fireEvent.blur(amount);
  fireEvent.click(within(dialog).getByRole('button', { name: /ثبت تسویه/ }));
  await waitFor(() => expect(calls.some(([n]) => n === 'settle_imprest_period')).toBe(true));
  const [, args] = calls.find(([n]) => n === 'settle_imprest_period')!;
  expect(args).toMatchObject({ id: 2, settlementAmount: 0 });
  expect(args.settledAt).toMatch(/^\d{4}-\d{2}-\d{2}$/);
});

test('the star makes an open period the default, and the default one gives it up', async () => {
  act(() => settingsStore.setState({ defaultImprestPeriodId: 1 }));
  const calls = await renderPanel();
  fireEvent.click(within(tableRows()[0]).getByRole('button', { name: /انتخاب/ }));
  await waitFor(() => expect(settingsStore.getState().defaultImprestPeriodId).toBe(2));
  fireEvent.click(within(tableRows()[0]).getByRole('button', { name: /برداشتن/ }));
  await waitFor(() => expect(settingsStore.getState().defaultImprestPeriodId).toBeNull());
  expect(calls.filter(([n]) => n === 'set_setting').map(([, a]) => a)).toEqual([
    { key: 'default_imprest_period_id', value: '2' },
    { key: 'default_imprest_period_id', value: '' },
  ]);
});

test('a new period is sent with whole amounts; a refusal is shown and the window stays open', async () => {
  let refusals = 1;
  const calls = await renderPanel(PERIODS, {
    add_imprest_period: () => {
      if (refusals-- > 0) throw 'FOREIGN KEY constraint failed';
      return 4;
    },
  });
  fireEvent.click(screen.getByRole('button', { name: /دوره جدید/ }));
  const dialog = await screen.findByRole('dialog');
  fireEvent.change(within(dialog).getByPlaceholderText(/تنخواه دفتر مرکزی/), { target: { value: 'آبان' } });
  const amount = within(dialog).getByRole('spinbutton');
  expect(amount).toHaveValue('۰');
  fireEvent.change(amount, { target: { value: '۲۵۰۰۰۰۰' } });
  fireEvent.blur(amount);
  const save = within(dialog).getByRole('button', { name: /ذخیره/ });
  fireEvent.click(save);
  await waitFor(() => expect(document.body.textContent).toContain('FOREIGN KEY constraint failed'));
  expect(screen.getByRole('dialog')).toBeInTheDocument();
  fireEvent.click(save);
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  const sent = calls.filter(([n]) => n === 'add_imprest_period').map(([, a]) => a.period as Record<string, unknown>);
  expect(sent).toHaveLength(2);
  expect(sent[1]).toMatchObject({
    title: 'آبان', holder_contact_id: null, holder_name: null, account_id: null, end_date: null, cap_amount: 0,
    opening_amount: 2_500_000, notes: null,
  });
  expect(sent[1].start_date).toMatch(/^\d{4}-\d{2}-\d{2}$/);
  expect(calls.filter(([n]) => n === 'get_imprest_periods').length).toBeGreaterThanOrEqual(2);
});

test('details read both lists and show the row\'s figures; top-ups get their own table only when there are some', async () => {
  const expense = { id: 5, expense_number: 'EXP-000005', expense_date: '2024-09-23', category_name: 'آژانس', amount: 150_000,
    total_amount: 150_000, description: 'رفت', supplier_name: null, payment_method: 'cash', payment_status: 'paid' };
  const calls = await renderPanel(PERIODS, { get_imprest_period_expenses: () => [expense], get_imprest_period_incomes: () => [] });
  fireEvent.click(within(tableRows()[1]).getByRole('button', { name: /جزئیات/ }));
  const dialog = await screen.findByRole('dialog');
  expect(calls.filter(([n]) => n.startsWith('get_imprest_period_')).map(([n, a]) => [n, a.id]))
    .toEqual([['get_imprest_period_expenses', 1], ['get_imprest_period_incomes', 1]]);
  const text = squeezed(dialog.textContent);
  expect(text).toContain('جزئیات دوره: شهریور');
  expect(text).toMatch(/باقیمانده\u200e?\u2212۱۵۰٬۰۰۰ تومان/);
  expect(text).toContain('تعداد هزینه۱');
  expect(text).toContain('EXP-۰۰۰۰۰۵');
  expect(text).not.toContain('شارژهای این دوره');
});
