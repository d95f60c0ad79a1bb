// The page's backups: the backup the user asks for, the automatic backup (checked at the load of
// the settings and every 30 minutes, written when its interval has passed), the backup offered when
// the window closes, and the restore of a backup. The files are written by the back end; the page
// chooses where and under which name (kit/backupFiles.ts).

import type { SettingKey } from '../contract/commands';
import { errorText } from '../kit/commandClient';
import { withBackupProgress } from '../backup/backupProgress';
import {
  autoBackupName, exitBackupName, folderOf, isAutoBackupDue, joinPath, manualBackupName,
} from '../kit/backupFiles';
import type { BackupActions, BackupFields, SettingsSlice } from './settingsEnvironment';

export const AUTO_BACKUP_CHECK_MS = 1_800_000;

export function backupDefaults(): BackupFields {
  return {
    lastBackup: null,
    autoBackupEnabled: false,
    autoBackupInterval: 'daily',
    autoBackupPath: '',
    autoBackupLastRun: '',
    closeBackupPromptEnabled: true,
    autoBackupIntervalId: null,
  };
}

export const createBackups: SettingsSlice<BackupFields & BackupActions> = (set, get, env) => {
  // The back end's progress is shown in its own dialog, or inside the dialog that asked (modal false).
  const backupTo = (targetPath: string, modal = true) =>
    withBackupProgress('backup', () => env.invokeCommand('backup_database', { targetPath }), { modal });

  // The automatic backup being written, if any. Only one runs at a time: a check that comes while
  // it runs (the next tick, the settings screen's test, a second start of the timer) waits for that
  // one and answers its outcome instead of writing a second archive. It gives the archive's path,
  // or null when there is no folder to write to.
  let autoBackupRunning: Promise<string | null> | null = null;

  const writeAutoBackup = async (silent: boolean): Promise<string | null> => {
    const state = get();
    let folder = state.autoBackupPath.trim();
    if (!folder) {
      const dbPath = state.databasePath || (await env.invokeCommand('get_database_path')) || '';
      folder = folderOf(dbPath);
    }
    if (!folder) return null;
    const path = joinPath(folder, autoBackupName(env.now()));
    // The timer's backup shows nothing; the settings screen's test shows its progress.
    if (silent) await env.invokeCommand('backup_database', { targetPath: path });
    else await backupTo(path);
    // The last run is the time this backup ended, so a schedule missed while the program was
    // closed is made up by one backup, never by one per missed interval.
    const at = env.now().toISOString();
    set({ lastBackup: at, autoBackupLastRun: at });
    await get().saveSetting('auto_backup_last_run', at);
    return path;
  };

  return {
    ...backupDefaults(),

    setAutoBackupEnabled: (on) => set({ autoBackupEnabled: on === true }),
    setAutoBackupInterval: (interval) => set({ autoBackupInterval: interval === 'weekly' ? 'weekly' : 'daily' }),
    setAutoBackupPath: (path) => set({ autoBackupPath: String(path ?? '').trim() }),
    setCloseBackupPromptEnabled: (on) => set({ closeBackupPromptEnabled: on === true }),

    pickBackupFolder: async () => (await env.invokeCommand('show_open_directory_dialog')) || null,

    backupDatabase: async () => {
      try {
        const path = await env.invokeCommand('show_save_dialog', { defaultPath: manualBackupName(env.now()) });
        if (!path) return { success: false, message: 'مسیر ذخیره‌سازی انتخاب نشد' };
        const result = await backupTo(path);
        set({ lastBackup: env.now().toISOString() });
        // The archive's own path: the command forces the .zip extension on the chosen name.
        return { success: true, path: result?.path || path, attachmentCount: Number(result?.attachmentCount) || 0 };
      } catch (error) {
        throw new Error(`خطا در پشتیبان‌گیری: ${errorText(error)}`);
      }
    },

    // Silent (the timer's way) answers every failure; loud (the settings screen's way) rejects.
    runAutoBackupIfDue: async (silent = true) => {
      const state = get();
      if (!state.autoBackupEnabled) return { skipped: true, reason: 'disabled' };
      let running = autoBackupRunning;
      if (!running) {
        if (!isAutoBackupDue(state.autoBackupLastRun, state.autoBackupInterval, env.now().getTime())) {
          return { skipped: true, reason: 'not_due' };
        }
        running = autoBackupRunning = writeAutoBackup(silent).finally(() => {
          autoBackupRunning = null;
        });
      }
      try {
        const path = await running;
        if (path === null) return { skipped: true, reason: 'path_missing' };
        return silent ? { success: true, silent: true } : { success: true, path };
      } catch (error) {
        if (silent) return { skipped: true, reason: 'failed', error: errorText(error) };
        throw new Error(`خطا در پشتیبان‌گیری خودکار: ${errorText(error)}`);
      }
    },

    // Never rejects: the exit prompt shows a failure and lets the user leave anyway.
    runExitBackup: async () => {
      try {
        const folder = get().autoBackupPath.trim();
        let path: string | null;
        if (folder) {
          path = joinPath(folder, exitBackupName(env.now()));
        } else {
          path = await env.invokeCommand('show_save_dialog', { defaultPath: exitBackupName(env.now()) });
          if (!path) return { skipped: true, reason: 'cancelled' };
        }
        await backupTo(path, false);
        set({ lastBackup: env.now().toISOString() });
        return { success: true, path };
      } catch (error) {
        return { skipped: true, reason: 'failed', error: errorText(error) };
      }
    },

    restoreDatabase: async (confirm) => {
      try {
        const sourcePath = await env.invokeCommand('show_open_dialog');
        if (!sourcePath) return { success: false, message: 'فایل انتخاب نشد' };
        if (confirm) {
          // The archive's description names the backup; a refusal is the back end's one sentence
          // that the file is no backup, which the user is told in place of the question.
          const { info, notABackup } = await env.invokeCommand('read_backup_description', { sourcePath }).then(
            (described) => ({ info: described, notABackup: null }),
            (error) => ({ info: null, notABackup: errorText(error) }),
          );
          const question = { sourcePath, createdAt: info?.createdAt ?? null, currentPath: get().databasePath, notABackup };
          const goOn = await confirm(question);
          if (notABackup !== null) return { success: false, message: notABackup };
          if (!goOn) return { success: false, message: 'بازیابی انجام نشد' };
        }
        await withBackupProgress('restore', () => env.invokeCommand('restore_database', { sourcePath }));
      } catch (error) {
        throw new Error(`خطا در اتصال دیتابیس: ${errorText(error)}`);
      }
      // The book in use is another: its own record of its last backup (for an archive, the archive
      // itself) replaces the one of the book before; an unread record shows none.
      const recorded = await env.invokeCommand('get_setting', { key: 'last_backup' satisfies SettingKey }).catch(() => null);
      set({ lastBackup: recorded || null });
      // The restore has happened: a list that fails to reload afterwards does not undo that.
      await get().refreshConnectionStatus();
      await get().sendConnectionHeartbeat();
      await env.refreshAfterRestore().catch((error) => console.error('Error reloading lists after restore:', error));
      return { success: true };
    },

    // A second start while the timer runs changes nothing. On a PC in client mode the book is the
    // server's, whose automatic backup its own program makes: this PC's book is not backed up here.
    startAutoBackupScheduler: () => {
      if (env.clientMode || get().autoBackupIntervalId !== null) return;
      void get().runAutoBackupIfDue(true);
      set({ autoBackupIntervalId: env.setInterval(() => void get().runAutoBackupIfDue(true), AUTO_BACKUP_CHECK_MS) });
    },

    stopAutoBackupScheduler: () => {
      const id = get().autoBackupIntervalId;
      if (id !== null) {
        env.clearInterval(id);
        set({ autoBackupIntervalId: null });
      }
    },
  };
};
