import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { ContactForm } from './ContactForm';
import { useContactsStore, type ContactRow } from './contactsStore';
import { useTagsStore } from '../tags/tagsStore';
import { fakeBridge, namesOf, type CommandHandler, type Handlers } from '../test/fakeBridge';

const stored: ContactRow = { id: 3, name: 'رضا', phone_fax: '0912', phones: ['0912'], bank_accounts: [], tags: ['عمده'] };

function renderForm(handlers: Handlers, props: { contactId?: number | null } = { contactId: 3 }) {
  const onSuccess = vi.fn();
  const calls = fakeBridge({
    get_tags: () => [{ id: 7, name: 'عمده', created_at: '' }],
    get_contacts: () => [stored],
    update_contact: () => null,
    add_contact: () => 11,
    set_contact_tags: () => null,
    ...handlers,
  });
  render(
    <MemoryRouter>
      <ContactForm dialog contactId={props.contactId} onSuccess={onSuccess} />
    </MemoryRouter>,
  );
  return { calls, onSuccess };
}

const nameInput = () => screen.getByPlaceholderText('نام شخص یا شرکت') as HTMLInputElement;
const save = () => fireEvent.click(screen.getByRole('button', { name: /ذخیره|به‌روزرسانی/ }));

beforeEach(() => {
  useContactsStore.setState({ contacts: [stored], loading: false, error: null });
  useTagsStore.setState({ tags: [] });
});

test('a refresh of the list while the user types leaves the typed values; an untouched form follows it', async () => {
  renderForm({ get_contact_tags: () => [7] });
  await waitFor(() => expect(nameInput().value).toBe('رضا'));
  act(() => useContactsStore.setState({ contacts: [{ ...stored, name: 'رضا احمدی' }] }));
  await waitFor(() => expect(nameInput().value).toBe('رضا احمدی'));
  fireEvent.change(nameInput(), { target: { value: 'رضا کریمی' } });
  act(() => useContactsStore.setState({ contacts: [{ ...stored, name: 'نام دیگر' }] }));
  await act(async () => {});
  expect(nameInput().value).toBe('رضا کریمی');
});

test('tags that could not be read are left alone by the save; read ones are sent back', async () => {
  const cases: Array<[string, CommandHandler<'get_contact_tags'>, unknown[] | null]> = [
    ['unread', () => { throw 'database is locked'; }, null],
    ['read', () => [7], [3, [7]]],
  ];
  for (const [label, getTags, sent] of cases) {
    const { calls, onSuccess } = renderForm({ get_contact_tags: getTags });
    await waitFor(() => expect(namesOf(calls), label).toContain('get_contact_tags'));
    await act(async () => {});
    save();
    await waitFor(() => expect(onSuccess, label).toHaveBeenCalledWith(3));
    const tagCall = calls.find(([n]) => n === 'set_contact_tags');
    expect(tagCall ? [(tagCall[1].payload as { contact_id: number }).contact_id, (tagCall[1].payload as { tag_ids: number[] }).tag_ids] : null, label).toEqual(sent);
    document.body.innerHTML = '';
  }
});

test('a new contact is added, its (empty) tag list sent, and its id reported', async () => {
  const { calls, onSuccess } = renderForm({}, { contactId: null });
  fireEvent.change(nameInput(), { target: { value: ' سارا ' } });
  save();
  await waitFor(() => expect(onSuccess).toHaveBeenCalledWith(11));
  const add = calls.find(([n]) => n === 'add_contact')![1].contact as Record<string, unknown>;
  expect(add.name).toBe('سارا');
  // The name became the holder of the first account; the unopened second and third stay empty.
  expect(add.bank_accounts).toEqual([{ bank_name: null, holder_name: ' سارا '.trim(), card_number: null, sheba_number: null, account_number: null }]);
  expect(calls.find(([n]) => n === 'set_contact_tags')![1]).toEqual({ payload: { contact_id: 11, tag_ids: [] } });
});

test('an edit that never opens the second and third accounts sends them as stored', async () => {
  const accounts = [1, 2, 3].map((n) => ({ bank_name: `بانک ${n}`, holder_name: `دارنده ${n}`, card_number: null, sheba_number: null, account_number: `${n}` }));
  useContactsStore.setState({ contacts: [{ ...stored, bank_accounts: accounts }] });
  const { calls, onSuccess } = renderForm({ get_contact_tags: () => [7] });
  await waitFor(() => expect(nameInput().value).toBe('رضا'));
  fireEvent.change(nameInput(), { target: { value: 'رضا نو' } });
  save();
  await waitFor(() => expect(onSuccess).toHaveBeenCalledWith(3));
  const update = calls.find(([n]) => n === 'update_contact')![1] as { contact: { name: string; bank_accounts: unknown } };
  expect(update.contact.name).toBe('رضا نو');
  expect(update.contact.bank_accounts).toEqual(accounts);
});

test('a new tag whose name is taken keeps its window open and says why', async () => {
  renderForm({ get_contact_tags: () => [7], add_tag: () => { throw 'برچسبی با این نام از قبل وجود دارد'; } });
  fireEvent.click(screen.getByRole('button', { name: 'برچسب جدید' }));
  fireEvent.change(await screen.findByPlaceholderText('نام برچسب *'), { target: { value: 'عمده' } });
  fireEvent.click(screen.getByRole('button', { name: 'ذخیره' }));
  expect(await screen.findByText('برچسبی با این نام از قبل وجود دارد')).toBeInTheDocument();
  expect(screen.getByPlaceholderText('نام برچسب *')).toHaveValue('عمده');
});
