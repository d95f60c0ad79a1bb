import { act, render, screen, waitFor } from '@testing-library/react';
import { BackupProgressModal } from './BackupProgressModal';
import { BACKUP_PROGRESS_EVENT, backupProgressStore } from './backupProgress';
import { settingsStore } from '../settings/settingsStore';
import { fakeBridge, namesOf, withShellEvents, type Handlers } from '../test/fakeBridge';

// A command that answers only when the test says so.
function held() {
  let answer: (value: unknown) => void = () => {};
  let refuse: (error: unknown) => void = () => {};
  const promise = new Promise((res, rej) => { answer = res; refuse = rej; });
  return { handler: () => promise as Promise<never>, answer: (v: unknown = null) => answer(v), refuse: (e: unknown) => refuse(e) };
}

// A desktop bridge that can also deliver the back end's events to the page's listeners.
function desktop(handlers: Handlers) {
  const calls = fakeBridge(handlers, () => null);
  const events = withShellEvents();
  const emit = (payload: unknown) => events.tell(BACKUP_PROGRESS_EVENT, payload);
  return { names: () => namesOf(calls), emit, listening: () => events.listening(BACKUP_PROGRESS_EVENT) };
}

const dialog = () => document.querySelector('.ant-modal-wrap:not([style*="display: none"]) .ant-modal');

afterEach(() => {
  backupProgressStore.setState({ running: null });
});

test('a manual backup shows its stages and its share done until the command answers', async () => {
  const backup = held();
  const d = desktop({ show_save_dialog: () => '/home/u/b.zip', backup_database: backup.handler });
  render(<BackupProgressModal />);
  await waitFor(() => expect(d.listening()).toBe(true));

  let answered: unknown = null;
  void settingsStore.getState().backupDatabase().then((a) => { answered = a; });
  await screen.findByText('در حال پشتیبان‌گیری…');
  expect(screen.getByText('پشتیبان‌گیری')).toBeInTheDocument();

  d.emit({ operation: 'backup', stage: 'snapshot', done: 3, total: 12 });
  await screen.findByText('تهیه نسخه‌ای از دیتابیس');
  expect(screen.getByText('۲۵٪')).toBeInTheDocument();
  d.emit({ operation: 'backup', stage: 'archive', done: 900, total: 1000 });
  await screen.findByText('فشرده‌سازی دیتابیس و مدارک');
  expect(screen.getByText('۹۰٪')).toBeInTheDocument();
  // A restore's report while a backup runs is not this dialog's.
  d.emit({ operation: 'restore', stage: 'extract', done: 1, total: 2 });
  expect(screen.queryByText('استخراج دیتابیس و مدارک')).toBeNull();

  backup.answer({ path: '/home/u/b.zip', attachmentCount: 0, sizeBytes: 10 });
  await waitFor(() => expect(answered).toEqual({ success: true, path: '/home/u/b.zip', attachmentCount: 0 }));
  expect(backupProgressStore.getState().running).toBeNull();
});

test('the timer\'s silent backup shows nothing and its reports are ignored', async () => {
  const backup = held();
  const d = desktop({ backup_database: backup.handler, get_database_path: () => '/home/u/book/varqesh.db' });
  render(<BackupProgressModal />);
  await waitFor(() => expect(d.listening()).toBe(true));
  act(() => settingsStore.setState({ autoBackupEnabled: true, autoBackupLastRun: '', autoBackupPath: '', databasePath: '' }));
  const run = settingsStore.getState().runAutoBackupIfDue(true);
  await waitFor(() => expect(d.names()).toContain('backup_database'));
  d.emit({ operation: 'backup', stage: 'archive', done: 1, total: 2 });
  expect(backupProgressStore.getState().running).toBeNull();
  expect(dialog()).toBeNull();
  backup.answer();
  await expect(run).resolves.toEqual({ success: true, silent: true });
  act(() => settingsStore.setState({ autoBackupEnabled: false }));
});

test('a restore shows its own dialog and hides it when it fails', async () => {
  const restore = held();
  const d = desktop({ show_open_dialog: () => '/home/u/b.zip', restore_database: restore.handler });
  render(<BackupProgressModal />);
  await waitFor(() => expect(d.listening()).toBe(true));
  const run = settingsStore.getState().restoreDatabase();
  await screen.findByText('بازیابی پشتیبان');
  d.emit({ operation: 'restore', stage: 'open', done: 0, total: 0 });
  await screen.findByText('باز کردن و بررسی دیتابیس بازیابی‌شده');
  restore.refuse('فایل پشتیبان معتبر نیست: Not a zip archive');
  await expect(run).rejects.toThrow('خطا در اتصال دیتابیس: فایل پشتیبان معتبر نیست: Not a zip archive');
  expect(backupProgressStore.getState().running).toBeNull();
});
