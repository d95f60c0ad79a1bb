import { useContactLedgerStore } from './contactLedgerStore';
import { fakeBridge } from '../test/fakeBridge';

test('a manual debt goes out under "debt" and answers its id', async () => {
  const calls = fakeBridge({ create_manual_debt_command: () => 8 });
  const debt = { contact_id: 3, amount: 5000, issue_date: '2024-03-20', due_date: null, description: 'هزینه EXP-000001' };
  expect(await useContactLedgerStore.getState().createManualDebt(debt)).toBe(8);
  expect(calls).toEqual([['create_manual_debt_command', { debt }]]);
});
