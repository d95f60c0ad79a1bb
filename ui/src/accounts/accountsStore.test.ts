import { useAccountsStore } from './accountsStore';
import type { CommandName } from '../contract/commands';
import { answering, fakeBridge, offContract, type Handlers } from '../test/fakeBridge';

const account = (id: number, balance = 0) => ({ id, name: `a${id}`, balance, account_type: 'bank', is_default: id === 1 });

const lists: Handlers = {
  get_financial_accounts: () => [account(1, 100), account(2, 50)],
  get_accounts_summary: () => [150, 2],
  get_account_ledger: ({ accountId }) => [{ id: Number(accountId) * 10, amount: 5 }],
};

const failing = (): never => {
  throw 'database is locked';
};

const s = () => useAccountsStore.getState();

beforeEach(() => {
  useAccountsStore.setState({ accounts: [], totalBalance: 0, accountCount: 0, ledger: [], ledgerAccountId: null, loading: false, ledgerLoading: false, error: null });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

test('a change whose command succeeded resolves although reading the accounts after it fails', async () => {
  const cases: Array<[string, () => Promise<unknown>, CommandName, number | undefined]> = [
    ['addAccount', () => s().addAccount({ name: 'x' }), 'add_financial_account', 7],
    ['updateAccount', () => s().updateAccount(2, { name: 'x' }), 'update_financial_account', undefined],
    ['deleteAccount', () => s().deleteAccount(2), 'delete_financial_account', undefined],
    ['transfer', () => s().transfer({ source_account_id: 1, destination_account_id: 2, amount: 5, transfer_date: '2024-01-01' }), 'transfer_between_accounts', undefined],
    ['cancelTransfer', () => s().cancelTransfer(4), 'cancel_account_transfer', undefined],
  ];
  for (const [label, run, command, answer] of cases) {
    useAccountsStore.setState({ ledgerAccountId: 1 });
    const calls = fakeBridge({ ...lists, get_financial_accounts: failing, get_account_ledger: failing, ...answering(command, answer ?? null) });
    await expect(run(), label).resolves.toBe(answer);
    expect(calls[0][0], label).toBe(command);
    expect(calls.map((c) => c[0]), label).toContain('get_financial_accounts');
    expect(s().error, label).toBe('database is locked');
    expect(s().loading, label).toBe(false);
  }
});

test('a refused change rejects with the command text and reads nothing again', async () => {
  const calls = fakeBridge({ ...lists, transfer_between_accounts: () => { throw 'موجودی حساب مبدأ کافی نیست'; } });
  await expect(s().transfer({ source_account_id: 1, destination_account_id: 2, amount: 500, transfer_date: '2024-01-01' }))
    .rejects.toBe('موجودی حساب مبدأ کافی نیست');
  expect(calls.map((c) => c[0])).toEqual(['transfer_between_accounts']);
});

test('the list and the summary come from one fetch; a missing summary counts as nothing', async () => {
  fakeBridge(lists);
  await s().fetchAccounts();
  expect([s().accounts.length, s().totalBalance, s().accountCount]).toEqual([2, 150, 2]);
  fakeBridge({ ...lists, get_accounts_summary: () => offContract(null) });
  await s().fetchAccounts();
  expect([s().totalBalance, s().accountCount, s().error]).toEqual([0, 0, null]);
  fakeBridge({ ...lists, get_accounts_summary: failing });
  await expect(s().fetchAccounts()).rejects.toBe('database is locked');
  expect([s().loading, s().error, s().accounts.length]).toEqual([false, 'database is locked', 2]);
});

test('the open ledger follows the changes: edits and transfers read it again, deleting its account closes it', async () => {
  let calls = fakeBridge({ ...lists, update_financial_account: () => null, transfer_between_accounts: () => null, delete_financial_account: () => null });
  await s().fetchLedger(1);
  expect(s().ledger).toEqual([{ id: 10, amount: 5 }]);

  calls.length = 0;
  await s().updateAccount(2, { name: 'other' });
  expect(calls.map((c) => c[0])).not.toContain('get_account_ledger');
  await s().updateAccount(1, { name: 'same' });
  expect(calls.filter((c) => c[0] === 'get_account_ledger').map((c) => c[1])).toEqual([{ accountId: 1 }]);

  calls.length = 0;
  await s().transfer({ source_account_id: 1, destination_account_id: 2, amount: 1, transfer_date: '2024-01-01' });
  expect(calls.map((c) => c[0])).toEqual(['transfer_between_accounts', 'get_financial_accounts', 'get_accounts_summary', 'get_account_ledger']);
  expect(calls[0][1]).toEqual({ transfer: { source_account_id: 1, destination_account_id: 2, amount: 1, transfer_date: '2024-01-01' } });

  await s().deleteAccount(2);
  expect(s().ledgerAccountId).toBe(1);
  await s().deleteAccount(1);
  expect([s().ledgerAccountId, s().ledger]).toEqual([null, []]);

  calls = fakeBridge({ ...lists, cancel_account_transfer: () => null });
  await s().cancelTransfer(3);
  expect(calls.map((c) => c[0])).toEqual(['cancel_account_transfer', 'get_financial_accounts', 'get_accounts_summary']);
  expect(calls[0][1]).toEqual({ transferId: 3 });
});

test('a slow ledger answer for an account the user has left does not replace the one shown', async () => {
  let releaseFirst: (v: { id: number; amount: number }[]) => void = () => {};
  fakeBridge({
    ...lists,
    get_account_ledger: ({ accountId }) =>
      accountId === 1 ? new Promise((r) => { releaseFirst = r; }) : [{ id: 20, amount: 1 }],
  });
  const first = s().fetchLedger(1);
  await s().fetchLedger(2);
  releaseFirst([{ id: 10, amount: 9 }]);
  await first;
  expect([s().ledgerAccountId, s().ledger, s().ledgerLoading]).toEqual([2, [{ id: 20, amount: 1 }], false]);

  fakeBridge({ ...lists, get_account_ledger: failing });
  await expect(s().fetchLedger(2)).rejects.toBe('database is locked');
  expect([s().ledgerLoading, s().ledger]).toEqual([false, [{ id: 20, amount: 1 }]]);
});

test('the default account id is answered as it comes, null included', async () => {
  for (const answer of [3, null]) {
    fakeBridge({ get_default_financial_account_id: () => answer });
    await expect(s().getDefaultAccountId()).resolves.toBe(answer);
  }
});

test('a ledger deletion sends the entry and the cascade; the reading after it takes the open ledger, then the accounts, and never rejects', async () => {
  let calls = fakeBridge({ ...lists, delete_account_ledger_entry: () => null });
  await s().fetchLedger(2);
  calls.length = 0;
  await s().deleteLedgerEntry(20, false);
  await s().readAfterLedgerDelete();
  expect(calls.map((c) => c[0])).toEqual(['delete_account_ledger_entry', 'get_account_ledger', 'get_financial_accounts', 'get_accounts_summary']);
  expect(calls[0][1]).toEqual({ entryId: 20, cascade: false });

  calls = fakeBridge({ ...lists, get_account_ledger: failing, get_financial_accounts: failing });
  await expect(s().readAfterLedgerDelete()).resolves.toBeUndefined();
  expect(calls.map((c) => c[0])).toContain('get_financial_accounts');
});

test('a ledger read for a workbook leaves the open ledger as it is', async () => {
  fakeBridge(lists);
  await s().fetchLedger(1);
  expect(await s().readLedger(2)).toEqual([{ id: 20, amount: 5 }]);
  expect([s().ledgerAccountId, s().ledger]).toEqual([1, [{ id: 10, amount: 5 }]]);
});
