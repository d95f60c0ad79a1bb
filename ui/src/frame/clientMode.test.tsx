// The screens on a PC that works against a LAN server, for the commands the server does not serve
// (the imprest, SMS, notification and announcement commands): each says in Persian that it works on
// the server PC, and none of those commands is sent. The book's backups, restore, sample data and
// clearing would act on this PC's own book, not the server's it shows: the data panel says they are
// done on the server PC, and neither it, the automatic backup nor the window's close backs up this
// PC's book. A session the server no longer knows is told once, with the offer to sign in again.
import type { ReactElement } from 'react';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { unservedCommands } from '../kit/commandClient';
import { serverPcOnlyText } from '../kit/ServerPcOnly';
import { ImprestPeriodsPanel } from '../imprest/ImprestPeriodsPanel';
import { useImprestStore } from '../imprest/imprestStore';
import { SmsCampaignsPage } from '../sms/SmsCampaignsPage';
import { SmsSettingsPanel } from '../sms/SmsSettingsPanel';
import { NotificationBell } from '../notifications/NotificationBell';
import { useNotificationsStore } from '../notifications/notificationsStore';
import { ExpenseIncomeForm } from '../cashflow/ExpenseIncomeForm';
import { CrmScreen } from '../crm/CrmScreen';
import { SessionEndedOffer } from '../network/SessionEndedOffer';
import { NetworkPanel } from '../network/NetworkPanel';
import { useNetworkStore } from '../network/networkStore';
import { DataPanel, SERVER_BOOK_ACTIONS_TEXT } from '../settings/DataPanel';
import { defaultFields, settingsStore } from '../settings/settingsStore';
import type { CloseRequestEvent } from '../kit/desktopShell';
import { Root } from './Root';
import { fakeBridge, namesOf, type Call } from '../test/fakeBridge';
import { category } from '../test/startRows';
import { plain } from '../test/text';

vi.mock('../kit/commandClient', async (importOriginal) => {
  const real = await importOriginal<typeof import('../kit/commandClient')>();
  return { ...real, networkMode: 'client', onServerPcOnly: (name: string) => real.unservedCommands.has(name) };
});

// Every served command answers empty; an unserved one that got this far would be noted.
const served = () => fakeBridge({ get_expense_categories: () => [category], generate_expense_number: () => 'EXP-000001' }, () => null);
const unservedSent = (calls: Call[]) => namesOf(calls).filter((name) => unservedCommands.has(name));
const SLOW = { timeout: 15_000 };
const shownText = () => [...document.querySelectorAll('[data-server-pc-only]')].map((e) => plain(e.textContent));

test.each<[string, () => ReactElement, string]>([
  ['the imprest tab', () => <ImprestPeriodsPanel />, 'دوره‌های تنخواه'],
  ['the SMS screen', () => <SmsCampaignsPage />, 'پیامک و کمپین‌ها'],
  ['the SMS settings', () => <SmsSettingsPanel />, 'تنظیمات پیامک'],
  ['the CRM screen', () => <CrmScreen />, 'ارتباط با مشتریان (CRM)'],
])('%s says that it works on the server PC and sends nothing for it', async (_screen, element, what) => {
  const calls = served();
  render(<MemoryRouter>{element()}</MemoryRouter>);
  await waitFor(() => expect(shownText()).toEqual([plain(serverPcOnlyText(what))]), SLOW);
  expect(plain(serverPcOnlyText(what))).toBe(plain(`${what} فقط روی رایانه سرور کار می‌کند؛ آن را در برنامه همان رایانه باز کنید.`));
  expect(unservedSent(calls)).toEqual([]);
});

test('the notification bell says the notifications are kept on the server PC; their reads and the announcement check send nothing', async () => {
  const calls = served();
  const errors = vi.spyOn(console, 'error');
  await useNotificationsStore.getState().fetchNotifications();
  await useNotificationsStore.getState().refreshUnreadCount();
  window.__VARQESH_BRIDGE__ ??= { invoke: async () => null };
  expect(await useNotificationsStore.getState().syncRemoteAnnouncements()).toBe(0);
  await useImprestStore.getState().fetchPeriods();
  render(<NotificationBell />);
  fireEvent.click(screen.getByRole('button', { name: 'اعلان‌ها' }));
  await waitFor(() => expect(shownText()).toEqual([plain(serverPcOnlyText('اعلان‌ها'))]), SLOW);
  expect(unservedSent(calls)).toEqual([]);
  expect(errors).not.toHaveBeenCalled();
});

test('the expense form keeps the record\'s period without the server\'s list, and offers no SMS', async () => {
  const calls = served();
  const { unmount } = render(<ExpenseIncomeForm open kind="expense" recordId={null} onClose={() => {}} />);
  await waitFor(() => expect((document.querySelector('#number') as HTMLInputElement).value).toBe('EXP-000001'), SLOW);
  expect(shownText()).toEqual([plain(serverPcOnlyText('دوره‌های تنخواه')), plain(serverPcOnlyText('ارسال پیامک'))]);
  expect(document.querySelector('#imprest_period_id')?.closest('.ant-select')?.classList.contains('ant-select-disabled')).toBe(true);
  expect(screen.queryByText('ارسال پیامک ثبت پرداخت برای دریافت‌کننده')).toBeNull();
  expect(unservedSent(calls)).toEqual([]);
  unmount();
});

test('the data panel shows the server\'s book and says its backups are done on the server PC; it offers none and sends nothing', () => {
  const calls = served();
  settingsStore.setState({ databasePath: 'D:\\Office\\varqesh.db', databaseFileExists: true, lastBackup: '2025-03-14 09:30:05' });
  const { unmount } = render(<DataPanel />);
  expect(shownText()).toEqual([plain(SERVER_BOOK_ACTIONS_TEXT)]);
  expect(plain(SERVER_BOOK_ACTIONS_TEXT)).toBe(plain(
    'این رایانه با دیتابیس رایانه سرور کار می‌کند؛ پشتیبان‌گیری، بازیابی، داده‌های نمونه، خالی‌کردن دیتابیس و پشتیبان خودکار آن در برنامه رایانه سرور انجام می‌شود.'));
  expect(document.querySelector('[data-database-path]')?.textContent).toBe('D:\\Office\\varqesh.db');
  expect(document.querySelector('[data-last-backup]')?.textContent).toMatch(/^۱۴۰۳\/۱۲\/۲۴/);
  expect(screen.queryAllByRole('button')).toEqual([]);
  expect(document.querySelector('[data-auto-backup]')).toBeNull();
  expect(calls).toEqual([]);
  unmount();
  settingsStore.setState(defaultFields());
});

test('the window closes without the exit prompt, and neither it nor the automatic backup backs up this PC\'s book', async () => {
  const stored: Record<string, string> = { auto_backup_enabled: 'true', auto_backup_path: '/b', close_backup_prompt_enabled: 'true' };
  const calls = fakeBridge({
    get_settings: ({ keys }) => keys.map((key) => stored[key] ?? null),
    get_expense_categories: () => [category],
  }, () => null);
  let closeHandler: ((e: CloseRequestEvent) => unknown) | null = null;
  Object.assign(window.__VARQESH_BRIDGE__!, {
    onCloseRequested: async (handler: (e: CloseRequestEvent) => unknown) => {
      closeHandler = handler;
      return () => { closeHandler = null; };
    },
  });
  render(<Root />);
  // The settings are in and the timers started (the heartbeat's first, then the backup's).
  await waitFor(() => expect(namesOf(calls)).toContain('update_connection_heartbeat'), SLOW);
  await waitFor(() => expect(closeHandler).not.toBeNull(), SLOW);
  expect(settingsStore.getState()).toMatchObject({ autoBackupEnabled: true, closeBackupPromptEnabled: true });
  let held = false;
  act(() => { closeHandler!({ preventDefault: () => { held = true; } }); });
  await act(async () => {});
  expect(held).toBe(false);
  expect(screen.queryByText('پشتیبان‌گیری هنگام خروج')).toBeNull();
  expect(namesOf(calls)).not.toContain('backup_database');
  expect(settingsStore.getState().autoBackupIntervalId).toBeNull();
});

test('a session the server no longer knows is told once with the offer to sign in again, which leads to the network panel', async () => {
  served();
  render(
    <MemoryRouter initialEntries={['/cashflow']}>
      <SessionEndedOffer />
      <Routes>
        <Route path="/cashflow" element={<div />} />
        <Route path="/settings" element={<NetworkPanel />} />
      </Routes>
    </MemoryRouter>,
  );
  act(() => useNetworkStore.setState({ sessionEnded: true, serverUrl: 'http://10.0.0.2:19311' }));
  fireEvent.click(await screen.findByRole('button', { name: 'ورود دوباره' }, SLOW));
  await waitFor(() => expect(document.querySelector('[data-network-session-ended]')).not.toBeNull(), SLOW);
  expect(plain(document.querySelector('[data-network-session-ended]')?.textContent))
    .toBe(plain('نشست این رایانه روی سرور پایان یافته است؛ برای ادامه دوباره وارد سرور شوید.'));
  expect((document.querySelector('[data-network-field="server_url"]') as HTMLInputElement).value).toBe('http://10.0.0.2:19311');
  expect(screen.getByRole('button', { name: 'ورود دوباره' })).toBeInTheDocument();
});
