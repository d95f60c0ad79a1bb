import { render, screen, waitFor, fireEvent, act } from '@testing-library/react';
import { Root } from './Root';
import { settingsStore } from '../settings/settingsStore';
import type { CloseRequestEvent } from './desktopShell';

// A desktop bridge whose back end answers with empty data and whose window reports close requests.
function desktop(answers: Record<string, unknown> = {}) {
  const calls: string[] = [];
  let closeHandler: ((e: CloseRequestEvent) => unknown) | null = null;
  let unlistened = 0;
  window.__VARQESH_BRIDGE__ = Object.assign(
    {
      invoke: async (name: string) => {
        calls.push(name);
        return name in answers ? answers[name] : null;
      },
    },
    {
      onCloseRequested: async (handler: (e: CloseRequestEvent) => unknown) => {
        closeHandler = handler;
        return () => { unlistened += 1; closeHandler = null; };
      },
    },
  );
  const requestClose = () => {
    let held = false;
    act(() => { closeHandler?.({ preventDefault: () => { held = true; } }); });
    return held;
  };
  return { calls, requestClose, unlistened: () => unlistened, listening: () => closeHandler !== null };
}

afterEach(() => {
  delete window.__VARQESH_BRIDGE__;
});

const exitTitle = 'پشتیبان‌گیری هنگام خروج';

test('a close request is held for the exit prompt; a second one changes nothing; cancel keeps the window', async () => {
  const d = desktop();
  render(<Root />);
  await waitFor(() => expect(d.listening()).toBe(true), { timeout: 20000 });
  expect(d.requestClose()).toBe(true);
  await screen.findByText(exitTitle);
  expect(d.requestClose()).toBe(true);
  expect(screen.getAllByText(exitTitle)).toHaveLength(1);
  fireEvent.click(screen.getByRole('button', { name: 'انصراف' }));
  await new Promise((r) => setTimeout(r, 200));
  expect(d.calls).not.toContain('force_exit');
  expect(d.unlistened()).toBe(0);
});

test('leaving without a backup removes the listener, then exits', async () => {
  const d = desktop();
  render(<Root />);
  await waitFor(() => expect(d.listening()).toBe(true), { timeout: 20000 });
  d.requestClose();
  fireEvent.click(await screen.findByRole('button', { name: 'خروج بدون پشتیبان‌گیری' }));
  await waitFor(() => expect(d.calls).toContain('force_exit'));
  expect(d.unlistened()).toBeGreaterThan(0);
  expect(d.calls).not.toContain('backup_database');
});

test('a failed backup before exit is reported and the user may still leave', async () => {
  const d = desktop({ show_save_dialog: '/home/u/b.zip' });
  window.__VARQESH_BRIDGE__!.invoke = async (name: string) => {
    d.calls.push(name);
    if (name === 'backup_database') throw 'دیسک پر است';
    return name === 'show_save_dialog' ? '/home/u/b.zip' : null;
  };
  render(<Root />);
  await waitFor(() => expect(d.listening()).toBe(true), { timeout: 20000 });
  act(() => settingsStore.setState({ autoBackupPath: '' }));
  d.requestClose();
  fireEvent.click(await screen.findByRole('button', { name: 'پشتیبان‌گیری و خروج' }));
  await screen.findByText('پشتیبان‌گیری انجام نشد');
  expect(screen.getByText('دیسک پر است')).toBeInTheDocument();
  expect(d.calls).not.toContain('force_exit');
  fireEvent.click(screen.getByRole('button', { name: 'خروج بدون پشتیبان‌گیری' }));
  await waitFor(() => expect(d.calls).toContain('force_exit'));
});

test('with the prompt off the request is not held', async () => {
  const d = desktop({ get_setting: null });
  act(() => settingsStore.setState({ closeBackupPromptEnabled: false }));
  render(<Root />);
  await waitFor(() => expect(d.listening()).toBe(true), { timeout: 20000 });
  expect(d.requestClose()).toBe(false);
  expect(screen.queryByText(exitTitle)).toBeNull();
  act(() => settingsStore.setState({ closeBackupPromptEnabled: true }));
});
