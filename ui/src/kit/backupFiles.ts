// File names and folders of the page's backups, and the rule that says when the automatic
// backup is due.

const two = (n: number) => String(n).padStart(2, '0');

function localStamp(now: Date): string {
  return (
    `${String(now.getFullYear()).padStart(4, '0')}${two(now.getMonth() + 1)}${two(now.getDate())}_` +
    `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`
  );
}

// The date part of the current UTC time, YYYY-MM-DD (also used by the export file names).
export function utcDateStamp(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

export const manualBackupName = (now: Date = new Date()) => `varqesh_backup_${utcDateStamp(now)}.zip`;
export const autoBackupName = (now: Date = new Date()) => `Varqesh_auto_${localStamp(now)}.zip`;
export const exitBackupName = (now: Date = new Date()) => `Varqesh_${localStamp(now)}.zip`;

export function joinPath(folder: string, fileName: string): string {
  const base = folder.trim().replace(/[\\/]+$/, '');
  if (!base) return fileName;
  return `${base}${base.includes('\\') ? '\\' : '/'}${fileName}`;
}

export function folderOf(path: string): string {
  const trimmed = path.trim().replace(/[\\/]+$/, '');
  const cut = Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\'));
  return cut > 0 ? trimmed.slice(0, cut) : '';
}

export const DAY_MS = 86_400_000;
export const WEEK_MS = 604_800_000;

export function isAutoBackupDue(lastRun: string, interval: 'daily' | 'weekly', nowMs: number): boolean {
  if (!lastRun) return true;
  const last = Date.parse(lastRun);
  if (Number.isNaN(last)) return true;
  return nowMs - last >= (interval === 'weekly' ? WEEK_MS : DAY_MS);
}
