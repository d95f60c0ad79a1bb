import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { AttachmentsPanel, formatFileSize } from './AttachmentsPanel';
import type { Attachment } from './attachmentsStore';
import { fakeBridge, namesOf, type Handlers } from '../test/fakeBridge';
import { plain } from '../test/text';
import { PATH_FONT_FAMILY } from '../kit/FilePath';

const row = (id: number, file_name: string, mime_type: string | null, size_bytes = 500): Attachment => ({
  id, entity_type: 'expense', entity_id: -5, file_name, stored_name: `u${id}`, mime_type, size_bytes,
  description: null, created_at: '2024-03-20 10:00:00', full_path: `/data/attachments/u${id}.png`,
});

// Every pop-up message shown so far.
const messages = () => plain([...document.querySelectorAll('.ant-message')].map((m) => m.textContent).join(' ')).trim();

test.each([
  [500, '۵۰۰ بایت'],
  [1023, '۱۰۲۳ بایت'],
  [1024, '۱.۰ کیلوبایت'],
  [1536, '۱.۵ کیلوبایت'],
  [1048576, '۱.۰ مگابایت'],
  [2097152, '۲.۰ مگابایت'],
  ['x', '۰ بایت'],
  [null, '۰ بایت'],
])('formatFileSize(%s) is %s', (value, text) => {
  expect(formatFileSize(value)).toBe(text);
});

test('a panel without an owner shows the empty list and fetches nothing', async () => {
  const calls = fakeBridge({});
  render(<AttachmentsPanel entityType="expense" />);
  expect(await screen.findByText('مدرکی پیوست نشده')).toBeInTheDocument();
  expect(calls).toEqual([]);
});

test('required and empty: the red tag and the banner; optional: neither', async () => {
  fakeBridge({ get_attachments: () => [] });
  const { unmount } = render(<AttachmentsPanel entityType="expense" entityId={-5} required />);
  expect(await screen.findByText('الزامی')).toBeInTheDocument();
  expect(plain(document.body.textContent)).toContain('برای ثبت این هزینه، پیوست کردن حداقل یک مدرک (فاکتور یا رسید) الزامی است.');
  unmount();
  render(<AttachmentsPanel entityType="expense" entityId={-5} />);
  expect(await screen.findByText('اختیاری')).toBeInTheDocument();
  expect(screen.queryByRole('alert')).toBeNull();
});

test('rows: a thumbnail for a readable image, the type icon otherwise, sizes, and the count', async () => {
  const counts: number[] = [];
  fakeBridge({
    get_attachments: () => [row(1, 'receipt.png', 'image/png'), row(2, 'broken.png', 'image/png'), row(3, 'invoice.pdf', 'application/pdf', 1536)],
    read_file_bytes: ({ path }) => {
      if (path === '/data/attachments/u2.png') throw 'No such file or directory (os error 2)';
      return [137, 80, 78, 71];
    },
  });
  render(<AttachmentsPanel entityType="expense" entityId={-5} onCountChange={(n) => counts.push(n)} />);
  const thumbnail = await screen.findByAltText('receipt.png');
  expect(thumbnail.getAttribute('src')).toBe('data:image/png;base64,iVBORw==');
  expect(screen.queryByAltText('broken.png')).toBeNull();
  expect(document.querySelectorAll('.anticon-file-image').length).toBe(1);
  expect(document.querySelectorAll('.anticon-file-pdf').length).toBe(1);
  expect(screen.getByText('۱.۵ کیلوبایت')).toBeInTheDocument();
  expect(screen.getByText('۳ فایل')).toBeInTheDocument();
  expect(counts).toEqual([3]);
});

test('a file name shows as it is on disk: its own digits, left to right', async () => {
  fakeBridge({ get_attachments: () => [row(1, 'receipt-9876.jpg', 'image/jpeg')], read_file_bytes: () => [255, 216] });
  render(<AttachmentsPanel entityType="expense" entityId={-5} />);
  const name = await screen.findByText('receipt-9876.jpg');
  expect(name.closest('[data-file-path]')).toHaveAttribute('dir', 'ltr');
  // The page's own face, "Vazirmatn FD", would draw 9876 as ۹۸۷۶.
  expect((name.closest('[data-file-path]') as HTMLElement).style.fontFamily).toBe(PATH_FONT_FAMILY);
});

test('adding: a cancelled dialog adds nothing and says nothing; a refused file leaves the list as it was', async () => {
  const list = [row(1, 'a.pdf', 'application/pdf')];
  const picks: Array<string | null> = [null, '/home/u/big.pdf', '/home/u/b.pdf'];
  const handlers: Handlers = {
    get_attachments: () => [...list],
    pick_attachment_file: () => picks.shift() ?? null,
    add_attachment: ({ sourcePath }) => {
      if (sourcePath === '/home/u/big.pdf') throw 'حجم فایل پیوست نباید بیشتر از ۲۰ مگابایت باشد';
      const added = row(2, 'b.pdf', 'application/pdf');
      list.push(added);
      return added;
    },
  };
  const calls = fakeBridge(handlers);
  render(<AttachmentsPanel entityType="expense" entityId={-5} />);
  await screen.findByText('a.pdf');
  const addButton = screen.getByRole('button', { name: /افزودن مدرک/ });

  fireEvent.click(addButton);
  await waitFor(() => expect(namesOf(calls).filter((n) => n === 'pick_attachment_file').length).toBe(1));
  expect(namesOf(calls)).not.toContain('add_attachment');
  expect(messages()).toBe('');

  fireEvent.click(addButton);
  await waitFor(() => expect(messages()).toContain('حجم فایل پیوست نباید بیشتر از ۲۰ مگابایت باشد'));
  expect(screen.getByText('۱ فایل')).toBeInTheDocument();

  fireEvent.click(addButton);
  await screen.findByText('b.pdf');
  await waitFor(() => expect(messages()).toContain('مدرک پیوست شد'));
  expect(calls.find(([n, a]) => n === 'add_attachment' && a.sourcePath === '/home/u/b.pdf')?.[1]).toEqual({
    entityType: 'expense', entityId: -5, sourcePath: '/home/u/b.pdf', description: null,
  });
});

test('opening and deleting: the row id goes to the back end; a failure shows its text', async () => {
  let list = [row(7, 'a.pdf', 'application/pdf')];
  const calls = fakeBridge({
    get_attachments: () => list,
    open_attachment: () => {
      throw 'فایل پیوست روی دیسک پیدا نشد';
    },
    delete_attachment: ({ id }) => {
      list = list.filter((a) => a.id !== id);
      return null;
    },
  });
  render(<AttachmentsPanel entityType="income" entityId={12} />);
  await screen.findByText('a.pdf');
  fireEvent.click(screen.getByRole('button', { name: 'باز کردن فایل' }));
  await waitFor(() => expect(messages()).toContain('فایل پیوست روی دیسک پیدا نشد'));

  fireEvent.click(screen.getByRole('button', { name: 'حذف مدرک' }));
  expect(plain((await screen.findByText(/فایل از پوشه مدارک/)).textContent)).toContain('فایل از پوشه مدارک برنامه هم پاک میشود.');
  fireEvent.click(screen.getByRole('button', { name: 'بله' }));
  await screen.findByText('مدرکی پیوست نشده');
  await waitFor(() => expect(messages()).toContain('مدرک حذف شد'));
  expect(calls).toContainEqual(['delete_attachment', { id: 7 }]);
  expect(calls).toContainEqual(['get_attachments', { entityType: 'income', entityId: 12 }]);
});

test('a disabled panel cannot add or delete, but can still open', async () => {
  fakeBridge({ get_attachments: () => [row(1, 'a.pdf', 'application/pdf')] });
  render(<AttachmentsPanel entityType="expense" entityId={3} disabled />);
  await screen.findByText('a.pdf');
  expect(screen.getByRole('button', { name: /افزودن مدرک/ })).toBeDisabled();
  expect(screen.getByRole('button', { name: 'حذف مدرک' })).toBeDisabled();
  expect(screen.getByRole('button', { name: 'باز کردن فایل' })).toBeEnabled();
});
