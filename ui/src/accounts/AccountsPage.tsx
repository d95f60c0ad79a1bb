// The accounts screen: the total and count of the accounts, one card per account, the dialogs
// that create, edit and transfer, the workbook of all ledgers, and the open account's ledger.

import { useEffect, useState } from 'react';
import { Button, Divider, Empty, Skeleton, Typography, message } from 'antd';
import { FileExcelOutlined, PlusOutlined, SwapOutlined } from '@ant-design/icons';
import { errorText } from '../kit/commandClient';
import { formatMoney, formatNumber } from '../kit/persian';
import { useMoneyFormat } from '../settings/useMoneyFormat';
import { useAccountsStore, type FinancialAccount } from './accountsStore';
import { AccountCard } from './AccountCard';
import { AccountLedgerPanel } from './AccountLedgerPanel';
import { EditAccountModal, NewAccountModal } from './AccountModals';
import { TransferModal } from './TransferModal';
import { exportAllAccountsWorkbook } from './ledgerExports';

export function AccountsPage() {
  const accounts = useAccountsStore((s) => s.accounts);
  const totalBalance = useAccountsStore((s) => s.totalBalance);
  const loading = useAccountsStore((s) => s.loading);
  const ledgerOpen = useAccountsStore((s) => s.ledgerAccountId !== null);
  const format = useMoneyFormat();
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<FinancialAccount | null>(null);
  const [transferring, setTransferring] = useState(false);
  const [exporting, setExporting] = useState(false);

  useEffect(() => {
    useAccountsStore
      .getState()
      .loadAccounts()
      .catch((error) => message.error(errorText(error, 'خطا در بارگذاری حساب‌ها')));
  }, []);

  const exportAll = async () => {
    setExporting(true);
    try {
      await exportAllAccountsWorkbook(useAccountsStore.getState().accounts, format.currencyLabel);
    } finally {
      setExporting(false);
    }
  };

  return (
    <div data-screen="accounts" style={{ padding: 16 }}>
      <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: '10px 16px', marginBottom: 14 }}>
        <Typography.Title level={4} style={{ margin: 0 }}>
          حساب‌های بانکی و صندوق
        </Typography.Title>
        <div
          data-accounts-summary
          style={{ display: 'flex', alignItems: 'center', border: '1px solid #e5e7eb', borderRadius: 999, padding: '4px 14px' }}
        >
          <span>
            مجموع: <strong style={{ color: '#1677ff' }}>{formatMoney(totalBalance, format)}</strong>
          </span>
          <Divider type="vertical" />
          <span>
            تعداد: <strong>{formatNumber(accounts.length)}</strong>
          </span>
        </div>
        <div style={{ display: 'flex', gap: 8, marginInlineStart: 'auto' }}>
          <Button size="small" icon={<FileExcelOutlined />} disabled={accounts.length === 0} loading={exporting} onClick={() => void exportAll()}>
            خروجی اکسل همه حساب‌ها
          </Button>
          <Button size="small" icon={<SwapOutlined />} disabled={accounts.length < 2} onClick={() => setTransferring(true)}>
            انتقال
          </Button>
          <Button size="small" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
            حساب جدید
          </Button>
        </div>
      </div>

      {loading && accounts.length === 0 ? (
        <div style={{ minHeight: 120 }}>
          <Skeleton active />
        </div>
      ) : accounts.length === 0 ? (
        <Empty description="هنوز حسابی تعریف نشده">
          <Button size="small" type="primary" onClick={() => setCreating(true)}>
            ایجاد اولین حساب
          </Button>
        </Empty>
      ) : (
        <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(300px, 1fr))', gap: 12 }}>
          {accounts.map((account) => (
            <AccountCard key={account.id} account={account} format={format} onEdit={setEditing} />
          ))}
        </div>
      )}

      {ledgerOpen && (
        <div style={{ marginTop: 16, border: '1px solid #e5e7eb', borderRadius: 10, padding: 16 }}>
          <AccountLedgerPanel format={format} />
        </div>
      )}

      <NewAccountModal open={creating} currencyLabel={format.currencyLabel} onClose={() => setCreating(false)} />
      <EditAccountModal account={editing} onClose={() => setEditing(null)} />
      <TransferModal open={transferring} accounts={accounts} currencyLabel={format.currencyLabel} onClose={() => setTransferring(false)} />
    </div>
  );
}
