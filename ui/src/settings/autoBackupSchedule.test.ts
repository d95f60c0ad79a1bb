// @vitest-environment node
// The automatic backup on the page's real timer (faked): when it is due, that a schedule missed
// while the program was closed is made up once, and that two backups never run at the same time.
import { createSettingsStore } from './settingsStore';
import { AUTO_BACKUP_CHECK_MS } from './backups';
import { fakeEnv } from './settingsTestEnv';
import { heldCalls } from '../test/answers';
import type { CommandHandler } from '../test/fakeBridge';

const START = new Date(2024, 6, 22, 9, 0, 0).getTime();
const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(START);
});
afterEach(() => vi.useRealTimers());

// A store on the faked clock and timers, with the automatic backup on and a folder set.
function scheduledStore(lastRun: string, interval: 'daily' | 'weekly', backup?: CommandHandler<'backup_database'>) {
  const f = fakeEnv({}, {}, backup ? { backup_database: backup } : {});
  Object.assign(f.env, {
    now: () => new Date(),
    setInterval: (fn: () => void, ms: number) => setInterval(fn, ms),
    clearInterval: (id: ReturnType<typeof setInterval>) => clearInterval(id),
  });
  const store = createSettingsStore(f.env);
  store.setState({ autoBackupEnabled: true, autoBackupPath: '/backups', autoBackupInterval: interval, autoBackupLastRun: lastRun });
  const backups = () => f.calls.filter(([n]) => n === 'backup_database').map(([, a]) => a.targetPath);
  return { f, store, backups };
}

const ago = (ms: number) => new Date(START - ms).toISOString();

test.each([
  ['never backed up', '', 'daily', 0, 1],
  ['a last run that is no time', 'yesterday', 'daily', 0, 1],
  ['daily, 23 h ago, first tick at 23.5 h', ago(23 * HOUR), 'daily', 30 * MINUTE, 0],
  ['daily, 23 h ago, second tick at 24 h', ago(23 * HOUR), 'daily', 60 * MINUTE, 1],
  ['weekly, 6 days ago, for a day', ago(6 * DAY), 'weekly', 23 * HOUR, 0],
  ['weekly, 6 days 23 h ago, for an hour', ago(6 * DAY + 23 * HOUR), 'weekly', HOUR, 1],
  ['daily, last run in the future', new Date(START + HOUR).toISOString(), 'daily', 3 * HOUR, 0],
  ['daily, missed for 10 days, then 23.5 h more', ago(10 * DAY), 'daily', 23 * HOUR + 30 * MINUTE, 1],
  ['daily, missed for 10 days, then a day more', ago(10 * DAY), 'daily', DAY, 2],
  ['weekly, missed for a month, then 6 days more', ago(30 * DAY), 'weekly', 6 * DAY, 1],
] as const)('%s: %j on a %s schedule, %i ms of ticks, %i backups', async (_, lastRun, interval, run, count) => {
  const { store, backups } = scheduledStore(lastRun, interval);
  store.getState().startAutoBackupScheduler();
  await vi.advanceTimersByTimeAsync(run);
  expect(backups()).toHaveLength(count);
  store.getState().stopAutoBackupScheduler();
});

test('a made-up backup stamps its own time, and the next comes one interval after it', async () => {
  const { f, store, backups } = scheduledStore(ago(10 * DAY), 'daily');
  store.getState().startAutoBackupScheduler();
  await vi.advanceTimersByTimeAsync(0);
  expect(backups()).toEqual(['/backups/Varqesh_auto_20240722_090000.zip']);
  expect(f.settings.auto_backup_last_run).toBe(new Date(START).toISOString());
  await vi.advanceTimersByTimeAsync(DAY - AUTO_BACKUP_CHECK_MS);
  expect(backups()).toHaveLength(1);
  await vi.advanceTimersByTimeAsync(AUTO_BACKUP_CHECK_MS);
  expect(backups()).toEqual(['/backups/Varqesh_auto_20240722_090000.zip', '/backups/Varqesh_auto_20240723_090000.zip']);
  store.getState().stopAutoBackupScheduler();
});

test('checks while a backup runs wait for it: ticks, the test button and a restarted timer write no second archive', async () => {
  const { held, handler } = heldCalls();
  const { store, backups } = scheduledStore('', 'daily', handler);
  store.getState().startAutoBackupScheduler();
  await vi.advanceTimersByTimeAsync(3 * AUTO_BACKUP_CHECK_MS);
  const tested = store.getState().runAutoBackupIfDue(false);
  store.getState().stopAutoBackupScheduler();
  store.getState().startAutoBackupScheduler();
  await vi.advanceTimersByTimeAsync(0);
  expect(backups()).toHaveLength(1);

  held[0].answer({ path: '/backups/Varqesh_auto_20240722_090000.zip', attachmentCount: 0, sizeBytes: 1 });
  expect(await tested).toEqual({ success: true, path: '/backups/Varqesh_auto_20240722_090000.zip' });
  await vi.advanceTimersByTimeAsync(4 * AUTO_BACKUP_CHECK_MS);
  expect(backups()).toHaveLength(1);
  store.getState().stopAutoBackupScheduler();
});

test('a backup that fails is shared by the checks that waited for it, and the next tick tries again', async () => {
  const { held, handler } = heldCalls();
  const { f, store, backups } = scheduledStore('', 'daily', handler);
  store.getState().startAutoBackupScheduler();
  await vi.advanceTimersByTimeAsync(0);
  const tested = store.getState().runAutoBackupIfDue(false);
  const silent = store.getState().runAutoBackupIfDue(true);
  held[0].refuse('دیسک پر است');
  await expect(tested).rejects.toThrow('خطا در پشتیبان‌گیری خودکار: دیسک پر است');
  expect(await silent).toEqual({ skipped: true, reason: 'failed', error: 'دیسک پر است' });
  expect(f.settings.auto_backup_last_run).toBeUndefined();
  await vi.advanceTimersByTimeAsync(AUTO_BACKUP_CHECK_MS);
  expect(backups()).toHaveLength(2);
  store.getState().stopAutoBackupScheduler();
});
