import type { CrmInteraction, CrmTask } from '../contract/commands';
import { useCrmStore } from './crmStore';
import { fakeBridge, namesOf } from '../test/fakeBridge';
import { heldCalls } from '../test/answers';

const s = () => useCrmStore.getState();
const interaction = (id: number, contact_id = 1) => ({ id, contact_id, next_contact_date: '2025-01-01' }) as CrmInteraction;
const task = (id: number) => ({ id, title: `t${id}`, status: 'pending' }) as CrmTask;

beforeEach(() => {
  useCrmStore.setState({
    interactions: [], interactionsLoading: false, tasks: [], tasksLoading: false, interactionReminders: [],
    interactionRemindersLoading: false, error: null,
  });
});

test('each change sends its arguments as the commands name them and reads its list again', async () => {
  const calls = fakeBridge({
    add_crm_interaction: () => 5, update_crm_interaction: () => null, delete_crm_interaction: () => null,
    get_crm_interactions: (args) => [interaction(9, args.contactId as number)],
    add_crm_task: () => 6, update_crm_task: () => null, delete_crm_task: () => null, get_crm_tasks: () => [task(1)],
  });
  const input = { contact_id: 3, interaction_type: 'call' };
  expect(await s().addInteraction(input)).toBe(5);
  await s().updateInteraction(5, input);
  await s().deleteInteraction(5, 4);
  expect(await s().addTask({ title: 'x' })).toBe(6);
  await s().updateTask(6, { title: 'y', status: 'done' });
  await s().deleteTask(6);
  expect(calls).toEqual([
    ['add_crm_interaction', { interaction: input }], ['get_crm_interactions', { contactId: 3 }],
    ['update_crm_interaction', { id: 5, interaction: input }], ['get_crm_interactions', { contactId: 3 }],
    ['delete_crm_interaction', { id: 5 }], ['get_crm_interactions', { contactId: 4 }],
    ['add_crm_task', { task: { title: 'x' } }], ['get_crm_tasks', {}],
    ['update_crm_task', { id: 6, task: { title: 'y', status: 'done' } }], ['get_crm_tasks', {}],
    ['delete_crm_task', { id: 6 }], ['get_crm_tasks', {}],
  ]);
  expect(s().interactions.map((i) => i.contact_id)).toEqual([4]);
  expect(s().tasks.map((t) => t.id)).toEqual([1]);
  expect([s().interactionsLoading, s().tasksLoading, s().error]).toEqual([false, false, null]);
});

test.each([
  ['fetchInteractions', () => s().fetchInteractions(1), 'get_crm_interactions', 'interactionsLoading'],
  ['addInteraction', () => s().addInteraction({ contact_id: 1, interaction_type: 'x' }), 'add_crm_interaction', 'interactionsLoading'],
  ['fetchTasks', () => s().fetchTasks(), 'get_crm_tasks', 'tasksLoading'],
  ['updateTask', () => s().updateTask(1, { title: 't' }), 'update_crm_task', 'tasksLoading'],
  ['fetchInteractionReminders', () => s().fetchInteractionReminders(), 'get_crm_interaction_reminders', 'interactionRemindersLoading'],
] as const)('%s failing keeps the text, clears its flag and rejects', async (_what, run, command, flag) => {
  fakeBridge({ [command]: () => { throw 'database is locked'; } });
  useCrmStore.setState({ tasks: [task(1)], interactions: [interaction(1)] });
  await expect(run()).rejects.toBe('database is locked');
  expect(s().error).toBe('database is locked');
  expect(s()[flag]).toBe(false);
  expect([s().tasks.length, s().interactions.length]).toEqual([1, 1]);
});

test('a change whose command succeeded resolves when the reading after it fails', async () => {
  fakeBridge({ add_crm_task: () => 8, get_crm_tasks: () => { throw 'disk I/O error'; } });
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  await expect(s().addTask({ title: 't' })).resolves.toBe(8);
  expect(s().tasksLoading).toBe(false);
  expect(logged).toHaveBeenCalled();
  logged.mockRestore();
});

test('a starting action clears the last error', async () => {
  fakeBridge({ get_crm_tasks: () => [] });
  useCrmStore.setState({ error: 'old' });
  await s().fetchTasks();
  expect(s().error).toBeNull();
});

test('dismissing takes the reminder off the list without reading it again; a refusal keeps it', async () => {
  useCrmStore.setState({ interactionReminders: [interaction(1), interaction(2)] });
  const calls = fakeBridge({ dismiss_crm_interaction_reminder: () => null });
  await s().dismissInteractionReminder(1);
  expect(s().interactionReminders.map((r) => r.id)).toEqual([2]);
  expect(namesOf(calls)).toEqual(['dismiss_crm_interaction_reminder']);

  fakeBridge({ dismiss_crm_interaction_reminder: () => { throw 'no'; } });
  await expect(s().dismissInteractionReminder(2)).rejects.toBe('no');
  expect(s().interactionReminders.map((r) => r.id)).toEqual([2]);
  expect(s().error).toBe('no');
});

test('moving on to another contact before the first answered: the contact asked for last fills the list', async () => {
  const listings = heldCalls<CrmInteraction[]>();
  fakeBridge({ get_crm_interactions: listings.handler });
  const first = s().fetchInteractions(1);
  const second = s().fetchInteractions(2);
  listings.held[1].answer([interaction(20, 2)]);
  await second;
  listings.held[0].answer([interaction(10, 1)]);
  await first;
  expect(s().interactions.map((i) => i.id)).toEqual([20]);
});
