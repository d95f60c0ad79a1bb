import { useCalendarStore, type CalendarReminder, type FinancialEvent } from './calendarStore';
import { fakeBridge, offContract, type Handler } from '../test/fakeBridge';
import { heldCalls } from '../test/answers';

const s = () => useCalendarStore.getState();
const reminder = (id: number) => ({ id, event_date: '2024-03-20', title: `r${id}` }) as CalendarReminder;
const event = (id: string) => ({ id, event_date: '2024-03-20', title: id }) as FinancialEvent;
const lists = () => [s().reminders.map((r) => r.id), s().financialEvents.map((e) => e.id)];

beforeEach(() => {
  useCalendarStore.setState({ reminders: [reminder(1)], financialEvents: [event('old')] });
});

test('a month load asks for both lists of the range at once and replaces both', async () => {
  const calls = fakeBridge({ get_calendar_reminders: () => [reminder(2)], get_financial_events: () => offContract(null) });
  await s().fetchAll('2024-03-20', '2024-04-19');
  expect(calls).toEqual([
    ['get_calendar_reminders', { startDate: '2024-03-20', endDate: '2024-04-19' }],
    ['get_financial_events', { startDate: '2024-03-20', endDate: '2024-04-19' }],
  ]);
  expect(lists()).toEqual([[2], []]);
});

test.each([
  ['the reminders', { get_calendar_reminders: () => { throw 'no such table'; }, get_financial_events: () => [event('e')] }],
  ['the events', { get_calendar_reminders: () => [reminder(2)], get_financial_events: () => { throw 'no such table'; } }],
] as Array<[string, Record<string, Handler>]>)('%s failing leaves both lists and rejects with its text', async (_what, handlers) => {
  fakeBridge(handlers);
  await expect(s().fetchAll('a', 'b')).rejects.toBe('no such table');
  expect(lists()).toEqual([[1], ['old']]);
});

test('paging on before the last month answered: the month asked for last fills the lists', async () => {
  const reminders = heldCalls<CalendarReminder[]>();
  fakeBridge({ get_calendar_reminders: reminders.handler, get_financial_events: () => [] });
  const shahrivar = s().fetchAll('2024-08-22', '2024-09-21');
  const mehr = s().fetchAll('2024-09-22', '2024-10-21');
  reminders.held[1].answer([reminder(7)]);
  await mehr;
  reminders.held[0].answer([reminder(6)]);
  await shahrivar;
  expect(lists()).toEqual([[7], []]);
});

test('a load overtaken by a later one does not report its failure', async () => {
  const reminders = heldCalls<CalendarReminder[]>();
  fakeBridge({ get_calendar_reminders: reminders.handler, get_financial_events: () => [] });
  const first = s().fetchAll('a', 'b');
  const second = s().fetchAll('c', 'd');
  reminders.held[0].refuse('database is locked');
  await expect(first).resolves.toBeUndefined();
  reminders.held[1].answer([]);
  await second;
});

test('the reminder commands send their arguments as the back end names them', async () => {
  const calls = fakeBridge({
    add_calendar_reminder: () => 12, update_calendar_reminder: () => null, toggle_calendar_reminder: () => null,
    delete_calendar_reminder: () => null,
  });
  const input = { event_date: '2024-03-20', title: 't' };
  await expect(s().addReminder(input)).resolves.toBe(12);
  await s().updateReminder(12, input);
  await s().toggleReminder(12, true);
  await s().deleteReminder(12);
  expect(calls).toEqual([
    ['add_calendar_reminder', { reminder: input }],
    ['update_calendar_reminder', { id: 12, reminder: input }],
    ['toggle_calendar_reminder', { id: 12, isCompleted: true }],
    ['delete_calendar_reminder', { id: 12 }],
  ]);
});
