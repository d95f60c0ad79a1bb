import { useContactsStore } from './contactsStore';
import type { CommandName } from '../contract/commands';
import { answering, fakeBridge, namesOf, offContract } from '../test/fakeBridge';

const s = () => useContactsStore.getState();
const failing = () => {
  throw 'database is locked';
};

beforeEach(() => {
  useContactsStore.setState({ contacts: [], loading: false, error: null });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => vi.restoreAllMocks());

test('a change whose command succeeded resolves although reading the list after it fails', async () => {
  const cases: Array<[string, () => Promise<unknown>, CommandName, number | undefined]> = [
    ['add', () => s().addContact({ name: 'x' }), 'add_contact', 9],
    ['update', () => s().updateContact(2, { name: 'x' }), 'update_contact', undefined],
    ['delete', () => s().deleteContact(2), 'delete_contact', undefined],
  ];
  for (const [label, run, command, answer] of cases) {
    const calls = fakeBridge({ ...answering(command, answer ?? null), get_contacts: failing });
    await expect(run(), label).resolves.toBe(answer);
    expect(namesOf(calls), label).toEqual([command, 'get_contacts']);
    expect([s().loading, s().error], label).toEqual([false, 'database is locked']);
  }
});

test('a change of a run of changes sends its command alone and leaves the list and its busy flag as they are', async () => {
  useContactsStore.setState({ contacts: [{ id: 1, name: 'یک' }] });
  const calls = fakeBridge({ add_contact: () => 7, update_contact: () => null });
  const states: boolean[] = [];
  const unsubscribe = useContactsStore.subscribe((state) => states.push(state.loading));
  await expect(s().addContact({ name: 'دو' }, { readList: false })).resolves.toBe(7);
  await s().updateContact(1, { name: 'یک' }, { readList: false });
  unsubscribe();
  expect(namesOf(calls)).toEqual(['add_contact', 'update_contact']);
  expect([states, s().contacts.map((c) => c.id)]).toEqual([[], [1]]);
});

test('a refused change keeps its text and rejects; the tag pair and the summaries pass through', async () => {
  fakeBridge({ delete_contact: () => { throw 'این شخص دارای اسناد است'; } });
  await expect(s().deleteContact(1)).rejects.toBe('این شخص دارای اسناد است');
  expect([s().loading, s().error]).toEqual([false, 'این شخص دارای اسناد است']);
  const calls = fakeBridge({ get_contact_tags: () => [5, 3, 9], set_contact_tags: () => null, get_contact_summaries: () => ({ 4: { net_balance: 1 } }) });
  expect(await s().getContactTags(4)).toEqual([5, 3, 9]);
  await s().setContactTags(4, [3]);
  expect(await s().getContactSummaries()).toEqual({ 4: { net_balance: 1 } });
  fakeBridge({ get_contact_summaries: () => offContract(null) });
  expect(await s().getContactSummaries()).toEqual({});
  expect(calls.slice(0, 2)).toEqual([['get_contact_tags', { contactId: 4 }], ['set_contact_tags', { payload: { contact_id: 4, tag_ids: [3] } }]]);
  // A back end without the summaries command refuses it as unknown.
  fakeBridge({});
  await expect(s().getContactSummaries()).rejects.toBe('Command get_contact_summaries not found');
});
