// @vitest-environment node
import { createSettingsStore } from './settingsStore';
import { manualBackupName } from '../kit/backupFiles';
import { HEARTBEAT_INTERVAL_MS } from './presence';
import { fakeEnv, namesOf } from './settingsTestEnv';

describe('backups', () => {
  const now = new Date(2024, 6, 22, 9, 5, 7).getTime();
  const hour = 3_600_000;

  test.each([
    [{ autoBackupEnabled: false }, { skipped: true, reason: 'disabled' }],
    [{ autoBackupEnabled: true, autoBackupLastRun: new Date(now - hour).toISOString() }, { skipped: true, reason: 'not_due' }],
    [{ autoBackupEnabled: true, databasePath: 'varqesh.db' }, { skipped: true, reason: 'path_missing' }],
  ])('automatic backup with %j answers %j without a backup', async (state, answer) => {
    const f = fakeEnv({}, {}, { get_database_path: () => '' });
    const store = createSettingsStore(f.env);
    store.setState(state);
    expect(await store.getState().runAutoBackupIfDue()).toEqual(answer);
    expect(namesOf(f.calls)).not.toContain('backup_database');
  });

  test('automatic backup without a folder writes beside a database in a Windows folder', async () => {
    const f = fakeEnv();
    const store = createSettingsStore(f.env);
    store.setState({ autoBackupEnabled: true, databasePath: 'D:\\Office\\varqesh.db' });
    expect(await store.getState().runAutoBackupIfDue(false)).toEqual({ success: true, path: 'D:\\Office\\Varqesh_auto_20240722_090507.zip' });
    expect(f.settings.auto_backup_last_run).toBe(new Date(now).toISOString());
    expect(store.getState().lastBackup).toBe(new Date(now).toISOString());
  });

  test('a silent automatic backup that fails answers, a loud one rejects', async () => {
    const f = fakeEnv({}, {}, { backup_database: () => { throw 'no space'; } });
    const store = createSettingsStore(f.env);
    store.setState({ autoBackupEnabled: true, autoBackupPath: '/b' });
    expect(await store.getState().runAutoBackupIfDue()).toEqual({ skipped: true, reason: 'failed', error: 'no space' });
    await expect(store.getState().runAutoBackupIfDue(false)).rejects.toThrow('خطا در پشتیبان‌گیری خودکار: no space');
  });

  test.each([
    ['/b', null, { success: true, path: '/b/Varqesh_20240722_090507.zip' }, true],
    ['', null, { skipped: true, reason: 'cancelled' }, false],
    ['', '/chosen.zip', { success: true, path: '/chosen.zip' }, true],
  ])('exit backup with folder %j and dialog answer %j', async (folder, dialog, answer, backedUp) => {
    const f = fakeEnv({}, {}, { show_save_dialog: () => dialog });
    const store = createSettingsStore(f.env);
    store.setState({ autoBackupPath: folder });
    expect(await store.getState().runExitBackup()).toEqual(answer);
    expect(namesOf(f.calls).includes('backup_database')).toBe(backedUp);
  });

  test('a failed exit backup answers and never rejects', async () => {
    const f = fakeEnv({}, {}, { backup_database: () => { throw 'disk gone'; } });
    const store = createSettingsStore(f.env);
    store.setState({ autoBackupPath: '/b' });
    expect(await store.getState().runExitBackup()).toEqual({ skipped: true, reason: 'failed', error: 'disk gone' });
  });

  test('manual backup proposes the dated name and reports a cancelled dialog', async () => {
    const f = fakeEnv({}, {}, { show_save_dialog: () => null });
    const store = createSettingsStore(f.env);
    expect(await store.getState().backupDatabase()).toEqual({ success: false, message: 'مسیر ذخیره‌سازی انتخاب نشد' });
    expect(f.calls[0]).toEqual(['show_save_dialog', { defaultPath: manualBackupName(new Date(now)) }]);
  });

  test('manual backup reports the archive the command wrote and its attachments', async () => {
    const f = fakeEnv({}, {}, {
      show_save_dialog: () => '/b/office.db',
      backup_database: () => ({ path: '/b/office.zip', attachmentCount: 3, sizeBytes: 2048 }),
    });
    const store = createSettingsStore(f.env);
    expect(await store.getState().backupDatabase()).toEqual({ success: true, path: '/b/office.zip', attachmentCount: 3 });
    expect(store.getState().lastBackup).toBe(new Date(now).toISOString());
  });

  test('a file the back end calls no backup is not restored, whatever the question answers', async () => {
    const notABackup = 'این فایل پشتیبان ورقش نیست';
    const f = fakeEnv({}, {}, {
      show_open_dialog: () => '/b/notes.db',
      read_backup_description: () => { throw notABackup; },
    });
    const store = createSettingsStore(f.env);
    const asked: unknown[] = [];
    const answer = await store.getState().restoreDatabase(async (question) => { asked.push(question); return true; });
    expect(asked).toEqual([{ sourcePath: '/b/notes.db', createdAt: null, currentPath: '', notABackup }]);
    expect(answer).toEqual({ success: false, message: notABackup });
    expect(namesOf(f.calls)).not.toContain('restore_database');
  });

  // The book in use before the restore was backed up at 09:00; the restored one names its own.
  test.each([
    ['an archive of the program', () => '2025-03-14 09:30:05', '2025-03-14 09:30:05'],
    ['a book never backed up', () => '', null],
    ['a record that cannot be read', () => { throw 'database is locked'; }, null],
  ])('after restoring %s the last backup is the restored book\'s own record', async (_what, recorded, shown) => {
    const f = fakeEnv({}, {}, { show_open_dialog: () => '/b/x.zip', get_setting: recorded });
    const store = createSettingsStore(f.env);
    store.setState({ lastBackup: '2024-07-22T09:00:00.000Z' });
    expect(await store.getState().restoreDatabase()).toEqual({ success: true });
    expect(f.calls.find(([n]) => n === 'get_setting')![1]).toEqual({ key: 'last_backup' });
    expect(store.getState().lastBackup).toBe(shown);
  });

  test('on a PC in client mode the book is the server\'s: no automatic backup of this PC\'s book starts', async () => {
    const f = fakeEnv({ auto_backup_enabled: 'true', auto_backup_path: '/b' });
    f.env.clientMode = true;
    const store = createSettingsStore(f.env);
    await store.getState().loadSettings();
    expect(store.getState().autoBackupEnabled).toBe(true);
    expect(f.intervals).toEqual([HEARTBEAT_INTERVAL_MS]);
    expect(namesOf(f.calls)).not.toContain('backup_database');
  });

  test('restore succeeds even when the lists fail to reload afterwards', async () => {
    const f = fakeEnv({}, {}, { show_open_dialog: () => '/b/x.zip' });
    f.env.refreshAfterRestore = async () => { throw 'get_contacts failed'; };
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const store = createSettingsStore(f.env);
    expect(await store.getState().restoreDatabase()).toEqual({ success: true });
    expect(f.calls.find(([n]) => n === 'restore_database')![1]).toEqual({ sourcePath: '/b/x.zip' });
    errors.mockRestore();
  });
});
