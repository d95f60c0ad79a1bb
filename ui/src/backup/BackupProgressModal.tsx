// The dialog shown while a backup or a restore runs (BackupProgressDialog.tsx). The back end's
// reports are listened for from the start; the dialog itself is a chunk of its own, fetched when a
// backup or a restore first shows it.

import { useEffect } from 'react';
import { onDemand, useOpenedOnce } from '../kit/onDemand';
import { useBackupProgress, watchBackupProgress } from './backupProgress';

const BackupProgressDialog = onDemand(async () => (await import('./BackupProgressDialog')).BackupProgressDialog);

export function BackupProgressModal() {
  const running = useBackupProgress();
  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    watchBackupProgress()
      .then((fn) => (gone ? fn() : (stop = fn)))
      .catch((error) => console.error('Error listening for backup progress:', error));
    return () => {
      gone = true;
      stop?.();
    };
  }, []);
  const shown = running !== null && running.modal;
  const drawn = useOpenedOnce(shown);
  if (!drawn) return null;
  return <BackupProgressDialog running={running} shown={shown} />;
}
