import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { CrmScreen } from './CrmScreen';
import type { CrmInteraction, CrmTask } from '../contract/commands';
import { useCrmStore } from './crmStore';
import { todayText } from './crmFigures';
import { useContactsStore } from '../contacts/contactsStore';
import { useSmsStore } from '../sms/smsStore';
import { fakeBridge, type Args, type Handlers } from '../test/fakeBridge';
import { plain } from '../test/text';

const today = todayText();
const contacts = [
  { id: 1, name: 'علی', phone_fax: '09121234567' },
  { id: 2, name: 'بهرام', phone_fax: null },
];

const reminder = (id: number, extra: Partial<CrmInteraction> = {}): CrmInteraction => ({
  id, contact_id: 1, contact_name: 'علی', interaction_type: 'call', title: null, body: null, next_contact_date: today,
  reminder_enabled: true, created_at: '2025-01-01 10:00:00', created_by: null, ...extra,
});

const task = (id: number, extra: Partial<CrmTask> = {}): CrmTask => ({
  id, contact_id: null, contact_name: null, title: `کار ${id}`, description: null, due_date: null, status: 'pending',
  created_at: '', created_by: null, ...extra,
});

beforeEach(() => {
  useCrmStore.setState({ interactions: [], tasks: [], interactionReminders: [], error: null });
  useContactsStore.setState({ contacts: [] });
  useSmsStore.setState({ contactSmsLog: [], sendResult: null });
});

function open(handlers: Handlers) {
  const calls = fakeBridge({
    get_contacts: () => contacts, get_crm_tasks: () => [], get_crm_interaction_reminders: () => [],
    get_contact_summaries: () => ({}), get_crm_interactions: () => [], get_sms_log: () => [], ...handlers,
  });
  render(<MemoryRouter><CrmScreen /></MemoryRouter>);
  return calls;
}

const sent = (calls: Array<[string, Args]>, name: string) => calls.filter(([n]) => n === name).map(([, a]) => a);
const entry = (id: number) => document.querySelector(`[data-contact-entry="${id}"]`) as HTMLElement;
const dialog = () => screen.getByRole('dialog');
const button = (inside: HTMLElement, text: string) =>
  within(inside).getAllByRole('button').find((b) => plain(b.textContent).replace(/\s/g, '') === plain(text).replace(/\s/g, ''))!;

test('with no contact chosen the interactions ask for one while every task is listed', async () => {
  open({ get_crm_tasks: () => [task(1, { contact_name: 'علی' }), task(2)] });
  await waitFor(() => expect(entry(1)).toBeTruthy());
  expect(screen.getByText('لطفاً ابتدا یک مخاطب انتخاب کنید')).toBeInTheDocument();
  expect(button(document.body, 'ثبت تعامل')).toBeDisabled();
  fireEvent.click(screen.getByRole('tab', { name: /پیگیری/ }));
  expect(await screen.findByText('کار 1')).toBeInTheDocument();
  expect(screen.getByText('کار 2')).toBeInTheDocument();
});

test('an interaction saved with the reminder on but no date is sent with the reminder off', async () => {
  const calls = open({ add_crm_interaction: () => 3 });
  await waitFor(() => expect(entry(2)).toBeTruthy());
  fireEvent.click(entry(2));
  fireEvent.click(button(document.body, 'ثبت تعامل'));
  await screen.findByRole('dialog');
  fireEvent.change(within(dialog()).getByPlaceholderText('توضیحات...'), { target: { value: 'گفتگو' } });
  fireEvent.click(within(dialog()).getByRole('switch'));
  fireEvent.click(button(dialog(), 'ذخیره'));
  expect(await screen.findByText('تعامل ثبت شد')).toBeInTheDocument();
  expect(sent(calls, 'add_crm_interaction')).toEqual([{
    interaction: {
      contact_id: 2, interaction_type: 'note', title: null, body: 'گفتگو', next_contact_date: null, reminder_enabled: false,
    },
  }]);
  // The reminders are read again after the save.
  await waitFor(() => expect(sent(calls, 'get_crm_interaction_reminders')).toHaveLength(2));
});

test('a new task takes the chosen contact; toggling sends the listed task back with the other status', async () => {
  const listed = [task(1, { status: 'done', due_date: '2020-01-01', description: 'd' }), task(2, { status: 'overdue' })];
  const calls = open({ get_crm_tasks: () => listed, add_crm_task: () => 9, update_crm_task: () => null });
  await waitFor(() => expect(entry(1)).toBeTruthy());
  fireEvent.click(entry(1));
  fireEvent.click(screen.getByRole('tab', { name: /پیگیری/ }));
  fireEvent.click(button(document.body, 'وظیفه جدید'));
  await screen.findByRole('dialog');
  fireEvent.click(button(dialog(), 'ذخیره'));
  expect(await within(dialog()).findByText('عنوان الزامی است')).toBeInTheDocument();
  fireEvent.change(within(dialog()).getByPlaceholderText('عنوان وظیفه'), { target: { value: 'پیگیری چک' } });
  fireEvent.click(button(dialog(), 'ذخیره'));
  expect(await screen.findByText('وظیفه ایجاد شد')).toBeInTheDocument();
  expect(sent(calls, 'add_crm_task')).toEqual([{
    task: { title: 'پیگیری چک', contact_id: 1, description: null, due_date: null, status: 'pending' },
  }]);

  fireEvent.click(document.querySelector('[data-task-toggle="1"]')!);
  expect(await screen.findByText('به حالت انتظار برگشت')).toBeInTheDocument();
  fireEvent.click(document.querySelector('[data-task-toggle="2"]')!);
  expect(await screen.findByText('انجام شد')).toBeInTheDocument();
  expect(sent(calls, 'update_crm_task')).toEqual([
    { id: 1, task: { contact_id: null, title: 'کار 1', description: 'd', due_date: '2020-01-01', status: 'pending' } },
    { id: 2, task: { contact_id: null, title: 'کار 2', description: null, due_date: null, status: 'done' } },
  ]);
});

// A refused save shows the screen's own text once, not the command's, and the dialog stays open with
// what was typed.
test.each([
  ['a new interaction', 'add_crm_interaction', 'خطا در ثبت تعامل'],
  ['an edited interaction', 'update_crm_interaction', 'خطا در به‌روزرسانی تعامل'],
  ['a new task', 'add_crm_task', 'خطا'],
])('%s the book refuses shows its fixed failure text and keeps the dialog', async (_what, command, failure) => {
  const listed = reminder(5, { contact_id: 2, contact_name: 'بهرام' });
  const calls = open({
    get_crm_interactions: () => [listed],
    [command]: () => {
      throw 'پاسخ فرمان';
    },
  });
  await waitFor(() => expect(entry(2)).toBeTruthy());
  fireEvent.click(entry(2));
  let typed: HTMLElement;
  if (command === 'add_crm_task') {
    fireEvent.click(screen.getByRole('tab', { name: /پیگیری/ }));
    fireEvent.click(button(document.body, 'وظیفه جدید'));
    await screen.findByRole('dialog');
    typed = within(dialog()).getByPlaceholderText('عنوان وظیفه');
  } else {
    if (command === 'update_crm_interaction') {
      fireEvent.click(await within(document.querySelector('[data-interactions-table]') as HTMLElement).findByRole('button', { name: 'ویرایش' }));
    } else {
      fireEvent.click(button(document.body, 'ثبت تعامل'));
    }
    await screen.findByRole('dialog');
    typed = within(dialog()).getByPlaceholderText('توضیحات...');
  }
  fireEvent.change(typed, { target: { value: 'گفتگو' } });
  fireEvent.click(button(dialog(), 'ذخیره'));
  expect(await screen.findByText(failure)).toBeInTheDocument();
  expect(screen.getAllByText(failure)).toHaveLength(1);
  expect(sent(calls, command)).toHaveLength(1);
  expect(screen.queryByText('پاسخ فرمان')).toBeNull();
  // Still open: not on its way out.
  expect(dialog().className).not.toMatch(/leave/);
  expect(typed).toHaveValue('گفتگو');
});

test('six due reminders warn once with five lines and one more; the counts split due from upcoming', async () => {
  const due = [1, 2, 3, 4, 5, 6].map((id) => reminder(id, { next_contact_date: id === 6 ? '2000-01-01' : today }));
  open({ get_crm_interaction_reminders: () => [...due, reminder(7, { next_contact_date: '2999-01-01' })] });
  const warning = await waitFor(() => {
    const found = document.querySelector('[data-reminder-warning]');
    if (!found) throw new Error('no warning yet');
    return found as HTMLElement;
  });
  expect(warning.children).toHaveLength(6);
  expect(plain(warning.lastElementChild!.textContent)).toBe('و ۱ مورد دیگر...');
  expect(plain(document.querySelector('[data-crm-card="due"]')!.textContent)).toContain('یادآورهای امروز:۶');
  expect(plain(document.querySelector('[data-crm-card="upcoming"]')!.textContent)).toContain('یادآورهای آتی:۱');

  // A later change of the list warns no more during this visit.
  useCrmStore.setState({ interactionReminders: due.slice(1) });
  await waitFor(() => expect(plain(document.querySelector('[data-crm-card="due"]')!.textContent)).toContain('یادآورهای امروز:۵'));
  expect(document.querySelectorAll('[data-reminder-warning]')).toHaveLength(1);
});

test('the SMS tab of a contact without a phone says so and offers no send', async () => {
  const calls = open({});
  await waitFor(() => expect(entry(2)).toBeTruthy());
  fireEvent.click(entry(2));
  fireEvent.click(screen.getByRole('tab', { name: /پیامک/ }));
  expect(await screen.findByText('شماره ثبت نشده')).toBeInTheDocument();
  expect(button(document.body, 'ارسال')).toBeDisabled();
  expect(screen.getByText('سابقه‌ای برای این مخاطب ثبت نشده')).toBeInTheDocument();
  expect(sent(calls, 'get_sms_log')).toEqual([{ limit: 50, offset: 0, search: null, contactId: 2 }]);
});

test('a long contact list draws only the entries in view; the arrow keys bring the chosen one into view', async () => {
  const many = Array.from({ length: 2000 }, (_, i) => ({ id: i + 1, name: `مشتری ${String(i + 1).padStart(4, '0')}`, phone_fax: null }));
  open({ get_contacts: () => many });
  await waitFor(() => expect(entry(1)).toBeTruthy());
  const drawn = () => document.querySelectorAll('[data-contact-entry]').length;
  expect(drawn()).toBeLessThan(60);
  const list = screen.getByRole('listbox', { name: 'مخاطبین' });
  // The page's own layout gives the list its height; here it is set by hand.
  Object.defineProperty(list, 'clientHeight', { configurable: true, value: 620 });
  // Up with nothing chosen takes the last entry: the list scrolls to it and draws it.
  fireEvent.keyDown(window, { key: 'ArrowUp' });
  await waitFor(() => expect(entry(2000)?.getAttribute('aria-selected')).toBe('true'));
  expect(list.scrollTop).toBeGreaterThan(0);
  expect(drawn()).toBeLessThan(60);
});
