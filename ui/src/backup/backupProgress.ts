// How far a running backup or restore is. The back end reports its stages as the shell event
// "backup-progress" ({operation, stage, done, total}); the page keeps the latest report of the one
// operation it is waiting for, and the progress dialog (BackupProgressModal) shows it. Where no
// event comes (outside the desktop window), the dialog still shows that the work is running.

import { createStore, useStore } from 'zustand';
import type { BackupProgress, EventName } from '../contract/commands';
import { listenToShellEvent } from '../kit/desktopShell';

export const BACKUP_PROGRESS_EVENT = 'backup-progress' satisfies EventName;

export type BackupOperation = 'backup' | 'restore';
export type BackupStage = 'snapshot' | 'archive' | 'check' | 'extract' | 'open' | 'done';

export interface BackupProgressReport {
  operation: BackupOperation;
  stage: BackupStage;
  done: number;
  total: number;
}

export interface RunningOperation {
  id: number;
  operation: BackupOperation;
  // The dialog is shown; an operation that runs inside another dialog (the exit prompt) shows its
  // progress there instead.
  modal: boolean;
  stage: BackupStage | null;
  done: number;
  total: number;
}

interface BackupProgressState {
  running: RunningOperation | null;
}

export const backupProgressStore = createStore<BackupProgressState>()(() => ({ running: null }));

export function useBackupProgress(): RunningOperation | null {
  return useStore(backupProgressStore, (s) => s.running);
}

const STAGES: readonly BackupStage[] = ['snapshot', 'archive', 'check', 'extract', 'open', 'done'];

// The report as the page keeps it; a payload of another shape (a back end of another version) is
// none.
function asReport(p: BackupProgress): BackupProgressReport | null {
  if (!p || typeof p !== 'object') return null;
  if (p.operation !== 'backup' && p.operation !== 'restore') return null;
  if (!STAGES.includes(p.stage as BackupStage)) return null;
  const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);
  return { operation: p.operation, stage: p.stage as BackupStage, done: count(p.done), total: count(p.total) };
}

// A report from the back end; one for an operation the page is not waiting for (the silent
// automatic backup) is ignored.
export function receiveBackupProgress(payload: BackupProgress): void {
  const report = asReport(payload);
  const running = backupProgressStore.getState().running;
  if (!report || !running || running.operation !== report.operation) return;
  backupProgressStore.setState({ running: { ...running, stage: report.stage, done: report.done, total: report.total } });
}

// Listens for the back end's reports; answers the operation that stops listening.
export function watchBackupProgress(): Promise<() => void> {
  return listenToShellEvent(BACKUP_PROGRESS_EVENT, receiveBackupProgress);
}

let lastId = 0;

// Runs `work` with its progress shown, and hides it again however the work ends.
export async function withBackupProgress<T>(
  operation: BackupOperation,
  work: () => Promise<T>,
  options: { modal?: boolean } = {},
): Promise<T> {
  const id = ++lastId;
  backupProgressStore.setState({ running: { id, operation, modal: options.modal ?? true, stage: null, done: 0, total: 0 } });
  try {
    return await work();
  } finally {
    // Another operation started meanwhile keeps its own display.
    if (backupProgressStore.getState().running?.id === id) backupProgressStore.setState({ running: null });
  }
}

// The percentage of the bytes (or pages) done, when the stage counts any.
export function percentOf(running: RunningOperation): number | null {
  if (!running.total) return null;
  return Math.min(100, Math.floor((running.done * 100) / running.total));
}
