// @vitest-environment node
import { autoBackupName, exitBackupName, folderOf, isAutoBackupDue, joinPath, manualBackupName } from './backupFiles';

const now = new Date(2024, 6, 22, 9, 5, 7).getTime();
const hour = 3_600_000;

test.each([
  ['', 'daily', true],
  ['not a time', 'daily', true],
  [new Date(now - 24 * hour + 60_000).toISOString(), 'daily', false],
  [new Date(now - 24 * hour).toISOString(), 'daily', true],
  [new Date(now - 6 * 24 * hour).toISOString(), 'weekly', false],
  [new Date(now - 7 * 24 * hour).toISOString(), 'weekly', true],
  [new Date(now + hour).toISOString(), 'daily', false],
] as const)('last run %j on a %s schedule: due %s', (lastRun, interval, due) => {
  expect(isAutoBackupDue(lastRun, interval, now)).toBe(due);
});

test('file names and folders', () => {
  const at = new Date(2024, 0, 5, 7, 8, 9);
  expect(autoBackupName(at)).toBe('Varqesh_auto_20240105_070809.zip');
  expect(exitBackupName(at)).toBe('Varqesh_20240105_070809.zip');
  expect(manualBackupName(new Date(Date.UTC(2024, 0, 5, 23, 0, 0)))).toBe('varqesh_backup_2024-01-05.zip');
  expect(joinPath(' C:\\Backups\\ ', 'a.zip')).toBe('C:\\Backups\\a.zip');
  expect(joinPath('/home/u/b//', 'a.zip')).toBe('/home/u/b/a.zip');
  expect(joinPath('  ', 'a.zip')).toBe('a.zip');
  expect(folderOf('C:\\Data\\varqesh.db')).toBe('C:\\Data');
  expect(folderOf('/home/u/varqesh.db')).toBe('/home/u');
  expect(folderOf('/varqesh.db')).toBe('');
  expect(folderOf('varqesh.db')).toBe('');
});
