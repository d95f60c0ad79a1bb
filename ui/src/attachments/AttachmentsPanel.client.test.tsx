// The attachments of a record on a PC that works against a LAN server: a file of this PC cannot be
// attached over the network, so the panel lists the server's attachments and says where they are
// added instead of offering the file picker.
import { render, screen } from '@testing-library/react';
import { AttachmentsPanel } from './AttachmentsPanel';
import { fakeBridge, namesOf } from '../test/fakeBridge';
import { plain } from '../test/text';

vi.mock('../kit/commandClient', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../kit/commandClient')>()),
  networkMode: 'client',
}));

test('in client mode the panel says attachments are added on the server PC and has no add button', async () => {
  const calls = fakeBridge({ get_attachments: () => [] });
  render(<AttachmentsPanel entityType="expense" entityId={-5} />);
  expect(await screen.findByText('مدرکی پیوست نشده')).toBeInTheDocument();
  const notice = document.querySelector('[data-attachments-server-only]');
  expect(plain(notice?.textContent)).toBe(plain('مدرک را روی رایانه سرور پیوست کنید؛ فایل این رایانه از راه شبکه پیوست نمی‌شود.'));
  expect(screen.queryByRole('button', { name: /افزودن مدرک/ })).toBeNull();
  expect(namesOf(calls)).not.toContain('pick_attachment_file');
});
