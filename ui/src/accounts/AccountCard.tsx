// One account as a card: its colour, name, type and balance, and the ledger, copy, edit and delete
// actions.

import { Badge, Button, Card, Popconfirm, Tag, Tooltip, message } from 'antd';
import { BankOutlined, CopyOutlined, DeleteOutlined, EditOutlined, UnorderedListOutlined, WalletOutlined } from '@ant-design/icons';
import { runAction } from '../kit/actionFeedback';
import { errorText } from '../kit/commandClient';
import { formatMoney, type MoneyFormat } from '../kit/persian';
import { useAccountsStore, type FinancialAccount } from './accountsStore';
import { accountCopyText } from './ledgerFigures';

export const accentColorOf = (account: Pick<FinancialAccount, 'color' | 'account_type'>) =>
  account.color || (account.account_type === 'cash' ? '#22c55e' : '#3b82f6');

async function copyDetails(account: FinancialAccount) {
  try {
    if (!navigator.clipboard?.writeText) throw new Error('no clipboard');
    await navigator.clipboard.writeText(accountCopyText(account));
    message.success('اطلاعات حساب کپی شد');
  } catch {
    message.error('کپی انجام نشد');
  }
}

interface Props {
  account: FinancialAccount;
  format: MoneyFormat;
  onEdit: (account: FinancialAccount) => void;
}

export function AccountCard({ account, format, onEdit }: Props) {
  const ledgerOpen = useAccountsStore((s) => s.ledgerAccountId === account.id);
  const accent = accentColorOf(account);
  const isCash = account.account_type === 'cash';

  const toggleLedger = () => {
    const store = useAccountsStore.getState();
    if (ledgerOpen) {
      store.clearLedger();
      return;
    }
    store.fetchLedger(account.id).catch((error) => message.error(errorText(error, 'خطا در بارگذاری گردش حساب')));
  };

  const remove = () => runAction(() => useAccountsStore.getState().deleteAccount(account.id), 'حساب حذف شد', 'خطا');

  return (
    <Card
      size="small"
      data-account-card={account.id}
      style={{ borderTop: `4px solid ${accent}`, borderColor: ledgerOpen ? accent : undefined }}
    >
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 10 }}>
        <span style={{ color: accent, fontSize: 20 }}>{isCash ? <WalletOutlined /> : <BankOutlined />}</span>
        <strong style={{ flex: 1, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{account.name}</strong>
        {account.is_default && <Badge color="gold" text="پیش‌فرض" />}
        <Tag color={isCash ? 'green' : 'blue'}>{isCash ? 'صندوق' : 'بانک'}</Tag>
      </div>
      <div style={{ marginBottom: 10 }}>
        <div style={{ color: '#888', fontSize: 12 }}>موجودی</div>
        <div data-account-balance style={{ fontSize: 20, fontWeight: 700, color: account.balance >= 0 ? '#1677ff' : '#ff4d4f' }}>
          {formatMoney(account.balance, { currencyLabel: '', precision: format.precision })} <span style={{ fontSize: 12, fontWeight: 400 }}>{format.currencyLabel}</span>
        </div>
        {account.bank_name && <div style={{ color: '#888', fontSize: 12 }}>{account.bank_name}</div>}
      </div>
      <div style={{ display: 'grid', gridTemplateColumns: '1fr auto auto auto', gap: 6 }}>
        <Button size="small" type={ledgerOpen ? 'primary' : 'default'} icon={<UnorderedListOutlined />} onClick={toggleLedger}>
          {ledgerOpen ? 'بستن' : 'گردش'}
        </Button>
        <Tooltip title="کپی اطلاعات حساب">
          <Button size="small" icon={<CopyOutlined />} aria-label="کپی اطلاعات حساب" onClick={() => void copyDetails(account)} />
        </Tooltip>
        <Button size="small" icon={<EditOutlined />} aria-label="ویرایش حساب" onClick={() => onEdit(account)} />
        <Popconfirm
          title="حذف این حساب؟"
          description="فقط حساب‌های بدون گردش مالی قابل حذف‌اند."
          okText="حذف"
          cancelText="انصراف"
          okButtonProps={{ danger: true }}
          onConfirm={remove}
        >
          <Button size="small" danger icon={<DeleteOutlined />} aria-label="حذف حساب" />
        </Popconfirm>
      </div>
    </Card>
  );
}
