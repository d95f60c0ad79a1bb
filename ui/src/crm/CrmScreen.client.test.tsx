// The CRM screen on a PC that works against a LAN server: CRM is kept on the server PC and the
// server serves none of its commands, so the screen says where it works and asks for nothing.
import { render, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { CrmScreen } from './CrmScreen';
import { fakeBridge } from '../test/fakeBridge';
import { plain } from '../test/text';

vi.mock('../kit/commandClient', async (importOriginal) => {
  const real = await importOriginal<typeof import('../kit/commandClient')>();
  return { ...real, networkMode: 'client', onServerPcOnly: (name: string) => real.unservedCommands.has(name) };
});

test('in client mode the screen says that CRM works on the server PC and reads nothing', async () => {
  const calls = fakeBridge({});
  render(<MemoryRouter><CrmScreen /></MemoryRouter>);
  await waitFor(() => expect(document.querySelector('[data-crm-screen] [data-server-pc-only]')).not.toBeNull());
  expect(plain(document.querySelector('[data-crm-screen] [data-server-pc-only]')?.textContent)).toBe(plain('ارتباط با مشتریان (CRM) فقط روی رایانه سرور کار می‌کند؛ آن را در برنامه همان رایانه باز کنید.'));
  expect(document.querySelector('[data-interactions-table]')).toBeNull();
  expect(calls).toEqual([]);
});
