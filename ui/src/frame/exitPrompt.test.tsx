import { render, screen, waitFor, fireEvent, act } from '@testing-library/react';
import { Root } from './Root';
import { settingsStore } from '../settings/settingsStore';
import type { CloseRequestEvent } from '../kit/desktopShell';
import { fakeBridge, namesOf, type Handlers } from '../test/fakeBridge';

// A desktop bridge whose back end answers with empty data and whose window reports close requests.
function desktop(handlers: Handlers = {}) {
  const calls = fakeBridge(handlers, () => null);
  let closeHandler: ((e: CloseRequestEvent) => unknown) | null = null;
  let unlistened = 0;
  Object.assign(window.__VARQESH_BRIDGE__!, {
    onCloseRequested: async (handler: (e: CloseRequestEvent) => unknown) => {
      closeHandler = handler;
      return () => { unlistened += 1; closeHandler = null; };
    },
  });
  const requestClose = () => {
    let held = false;
    act(() => { closeHandler?.({ preventDefault: () => { held = true; } }); });
    return held;
  };
  return { names: () => namesOf(calls), requestClose, unlistened: () => unlistened, listening: () => closeHandler !== null };
}

const exitTitle = 'پشتیبان‌گیری هنگام خروج';

test('a close request is held for the exit prompt; a second one changes nothing; cancel keeps the window', async () => {
  const d = desktop();
  render(<Root />);
  await waitFor(() => expect(d.listening()).toBe(true));
  expect(d.requestClose()).toBe(true);
  await screen.findByText(exitTitle);
  expect(d.requestClose()).toBe(true);
  expect(screen.getAllByText(exitTitle)).toHaveLength(1);
  fireEvent.click(screen.getByRole('button', { name: 'انصراف' }));
  // The prompt starts to close once the cancel has run to its end (jsdom never finishes the
  // animation); an exit would have been asked for before that.
  await waitFor(() => expect(document.querySelector('.ant-modal')).toHaveClass('ant-zoom-leave'));
  expect(d.names()).not.toContain('force_exit');
  expect(d.unlistened()).toBe(0);
});

test('leaving without a backup removes the listener, then exits', async () => {
  const d = desktop();
  render(<Root />);
  await waitFor(() => expect(d.listening()).toBe(true));
  d.requestClose();
  fireEvent.click(await screen.findByRole('button', { name: 'خروج بدون پشتیبان‌گیری' }));
  await waitFor(() => expect(d.names()).toContain('force_exit'));
  expect(d.unlistened()).toBeGreaterThan(0);
  expect(d.names()).not.toContain('backup_database');
});

test('a failed backup before exit is reported and the user may still leave', async () => {
  const d = desktop({
    show_save_dialog: () => '/home/u/b.zip',
    backup_database: () => { throw 'دیسک پر است'; },
  });
  render(<Root />);
  await waitFor(() => expect(d.listening()).toBe(true));
  act(() => settingsStore.setState({ autoBackupPath: '' }));
  d.requestClose();
  fireEvent.click(await screen.findByRole('button', { name: 'پشتیبان‌گیری و خروج' }));
  await screen.findByText('پشتیبان‌گیری انجام نشد');
  expect(screen.getByText('دیسک پر است')).toBeInTheDocument();
  expect(d.names()).not.toContain('force_exit');
  fireEvent.click(screen.getByRole('button', { name: 'خروج بدون پشتیبان‌گیری' }));
  await waitFor(() => expect(d.names()).toContain('force_exit'));
});

test('with the prompt off the request is not held', async () => {
  const d = desktop({ get_settings: (a) => (a.keys as string[]).map(() => null) });
  act(() => settingsStore.setState({ closeBackupPromptEnabled: false }));
  render(<Root />);
  await waitFor(() => expect(d.listening()).toBe(true));
  expect(d.requestClose()).toBe(false);
  expect(screen.queryByText(exitTitle)).toBeNull();
  act(() => settingsStore.setState({ closeBackupPromptEnabled: true }));
});
