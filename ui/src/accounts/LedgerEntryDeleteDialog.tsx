// Deleting one ledger entry: with its source record, or (where the source allows it) only from
// this account. The dialog stays while the command runs and after a refusal.

import { Button, Modal, message } from 'antd';
import { useModalSave } from '../kit/useModalSave';
import { formatJalaliDate } from '../kit/dates';
import { useAccountsStore, type AccountLedgerEntry } from './accountsStore';
import { formatMoney, type MoneyFormat } from '../kit/persian';
import { GREEN, MINUS, RED, deleteOptionOf, ledgerEntryTypeLabel } from './ledgerFigures';

interface Props {
  entry: AccountLedgerEntry | null;
  format: MoneyFormat;
  onClose: () => void;
  // Reads the lists again once the dialog has closed after a deletion.
  onDeleted: () => Promise<void>;
}

const box = (border: string): React.CSSProperties => ({ border: `1px solid ${border}`, borderRadius: 8, padding: 12, marginBottom: 12 });

export function LedgerEntryDeleteDialog({ entry, format, onClose, onDeleted }: Props) {
  const { saving: busy, run: runSave } = useModalSave();
  const option = entry ? deleteOptionOf(entry.source_type) : null;

  const run = async (cascade: boolean) => {
    if (!entry) return;
    const deleted = await runSave(() => useAccountsStore.getState().deleteLedgerEntry(entry.id, cascade), 'خطا در حذف تراکنش');
    if (!deleted) return;
    message.success(cascade ? 'تراکنش و رکورد منبع حذف شدند' : 'تراکنش از این حساب حذف شد');
    onClose();
    await onDeleted();
  };

  return (
    <Modal
      title="حذف تراکنش از گردش حساب"
      open={entry !== null}
      width={560}
      footer={null}
      closable={!busy}
      maskClosable={!busy}
      keyboard={!busy}
      onCancel={() => {
        if (!busy) onClose();
      }}
      destroyOnHidden
    >
      {entry && option && (
        <div data-ledger-delete-dialog>
          <div style={{ background: '#f5f5f5', borderRadius: 8, padding: 12, marginBottom: 12, lineHeight: 1.9 }}>
            <div>
              نوع: <strong>{ledgerEntryTypeLabel(entry)}</strong>
            </div>
            <div>تاریخ: {formatJalaliDate(entry.entry_date)}</div>
            <div>
              مبلغ:{' '}
              <strong style={{ color: entry.amount >= 0 ? GREEN : RED }}>
                {entry.amount >= 0 ? '+' : MINUS}
                {formatMoney(Math.abs(entry.amount), format)}
              </strong>
            </div>
            {entry.description && <div>شرح: {entry.description}</div>}
          </div>
          <div style={{ marginBottom: 8 }}>روش حذف را انتخاب کنید:</div>
          <div style={box('#ff4d4f')}>
            <div style={{ fontWeight: 600 }}>🗑 حذف کامل (رکورد منبع هم حذف شود)</div>
            <div style={{ color: '#666', margin: '6px 0 10px' }}>{option.fullText}</div>
            <Button danger type="primary" disabled={busy} loading={busy} onClick={() => void run(true)}>
              حذف کامل
            </Button>
          </div>
          {option.detachable ? (
            <div style={box('#faad14')}>
              <div style={{ fontWeight: 600 }}>✂ فقط از این حساب بانکی حذف شود (رکورد منبع باقی بماند)</div>
              <div style={{ color: '#666', margin: '6px 0 10px' }}>{option.detachText}</div>
              <Button disabled={busy} onClick={() => void run(false)}>
                فقط از این حساب حذف
              </Button>
            </div>
          ) : (
            <div style={{ color: '#888', marginBottom: 12 }}>برای این نوع تراکنش، فقط «حذف کامل» ممکن است.</div>
          )}
          <Button disabled={busy} onClick={onClose}>
            انصراف
          </Button>
        </div>
      )}
    </Modal>
  );
}
