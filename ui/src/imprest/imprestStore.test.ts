import { useImprestStore, type ImprestPeriodInput } from './imprestStore';
import { fakeBridge, offContract } from '../test/fakeBridge';
import { imprestPeriodRow } from '../test/rows';

const period = imprestPeriodRow({ id: 3, title: 'مهر', status: 'open' });
const input: ImprestPeriodInput = {
  title: 'مهر', holder_contact_id: null, holder_name: null, account_id: null, start_date: '2024-09-22',
  end_date: null, cap_amount: 0, opening_amount: 0, notes: null,
};

beforeEach(() => {
  useImprestStore.setState({ periods: [], loading: false, selectedPeriod: null, periodExpenses: [] });
});

afterEach(() => {
  vi.restoreAllMocks();
});

test.each([
  ['addPeriod', () => useImprestStore.getState().addPeriod(input), ['add_imprest_period', { period: input }], 9],
  ['updatePeriod', () => useImprestStore.getState().updatePeriod(3, input), ['update_imprest_period', { id: 3, period: input }], undefined],
  ['settlePeriod with an amount', () => useImprestStore.getState().settlePeriod(3, '2024-10-01', 0),
    ['settle_imprest_period', { id: 3, settledAt: '2024-10-01', settlementAmount: 0 }], undefined],
  ['settlePeriod without one', () => useImprestStore.getState().settlePeriod(3, '2024-10-01'),
    ['settle_imprest_period', { id: 3, settledAt: '2024-10-01', settlementAmount: null }], undefined],
  ['reopenPeriod', () => useImprestStore.getState().reopenPeriod(3), ['reopen_imprest_period', { id: 3 }], undefined],
  ['deletePeriod', () => useImprestStore.getState().deletePeriod(3), ['delete_imprest_period', { id: 3 }], undefined],
] as const)('%s sends its command, then reads the list again', async (_name, act, call, result) => {
  const calls = fakeBridge({ [call[0]]: () => (result ?? null), get_imprest_periods: () => [period] });
  expect(await act()).toBe(result);
  expect(calls).toEqual([call, ['get_imprest_periods', {}]]);
  expect(useImprestStore.getState().periods).toEqual([period]);
});

test('a refusal reaches the caller unchanged and the list is not read', async () => {
  const calls = fakeBridge({
    delete_imprest_period: () => { throw 'این دوره 3 هزینه دارد و قابل حذف نیست'; },
    get_imprest_periods: () => [],
  });
  await expect(useImprestStore.getState().deletePeriod(3)).rejects.toBe('این دوره 3 هزینه دارد و قابل حذف نیست');
  expect(calls.map(([name]) => name)).toEqual(['delete_imprest_period']);
});

test('a failed list read keeps the previous list, logs and does not reject', async () => {
  useImprestStore.setState({ periods: [period] });
  const log = vi.spyOn(console, 'error').mockImplementation(() => {});
  fakeBridge({ get_imprest_periods: () => { throw 'Unknown command: get_imprest_periods'; } });
  await useImprestStore.getState().fetchPeriods();
  expect(useImprestStore.getState()).toMatchObject({ periods: [period], loading: false });
  expect(log).toHaveBeenCalledWith('fetchPeriods failed:', 'Unknown command: get_imprest_periods');
});

test('reads of one period keep what they read; empty answers become empty lists', async () => {
  fakeBridge({
    get_imprest_period: () => period,
    get_imprest_period_expenses: () => offContract(null),
    get_imprest_period_incomes: () => offContract(null),
    get_imprest_periods: () => offContract(null),
  });
  const store = useImprestStore.getState();
  expect(await store.fetchPeriod(3)).toEqual(period);
  expect(await store.fetchPeriodExpenses(3)).toEqual([]);
  expect(await store.fetchPeriodIncomes(3)).toEqual([]);
  await store.fetchPeriods();
  expect(useImprestStore.getState()).toMatchObject({ selectedPeriod: period, periodExpenses: [], periods: [] });
});
