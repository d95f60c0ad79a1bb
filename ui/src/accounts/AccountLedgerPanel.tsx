// The ledger of the open account under the cards: search, the rows newest first with their
// actions, printing and the workbook of this ledger.

import { useEffect, useMemo, useState } from 'react';
import { Button, Input, Popconfirm, Table, Tooltip, message, type TableColumnsType } from 'antd';
import { CloseOutlined, DeleteOutlined, FileExcelOutlined, PrinterOutlined, RollbackOutlined } from '@ant-design/icons';
import { runAction } from '../kit/actionFeedback';
import { errorText } from '../kit/commandClient';
import { formatJalaliDate } from '../kit/dates';
import { formatMoney, formatNumber, type MoneyFormat } from '../kit/persian';
import { printHtml } from '../kit/print';
import { useAccountsStore, type AccountLedgerEntry } from './accountsStore';
import { LedgerEntryDeleteDialog } from './LedgerEntryDeleteDialog';
import { exportLedgerWorkbook } from './ledgerExports';
import { ledgerEntryTypeLabel, ledgerRowAction, screenAmount, searchLedger } from './ledgerFigures';
import { accountLedgerReportHtml } from './ledgerReport';

export function AccountLedgerPanel({ format }: { format: MoneyFormat }) {
  const ledger = useAccountsStore((s) => s.ledger);
  const ledgerAccountId = useAccountsStore((s) => s.ledgerAccountId);
  const ledgerLoading = useAccountsStore((s) => s.ledgerLoading);
  const account = useAccountsStore((s) => s.accounts.find((a) => a.id === s.ledgerAccountId) ?? null);
  const [search, setSearch] = useState('');
  const [exporting, setExporting] = useState(false);
  const [deleting, setDeleting] = useState<AccountLedgerEntry | null>(null);

  useEffect(() => setSearch(''), [ledgerAccountId]);

  const rows = useMemo(() => searchLedger(ledger, search), [ledger, search]);
  const searching = search.trim() !== '';

  const cancelTransfer = (transferId: number) =>
    runAction(() => useAccountsStore.getState().cancelTransfer(transferId), 'انتقال لغو شد', 'خطا در لغو انتقال');

  const print = async () => {
    if (!account) return;
    try {
      await printHtml(accountLedgerReportHtml(account, ledger, format));
    } catch (error) {
      message.error(errorText(error, 'خطا در چاپ گردش حساب'));
    }
  };

  const exportWorkbook = async () => {
    if (!account) return;
    setExporting(true);
    try {
      await exportLedgerWorkbook(account, ledger, format.currencyLabel);
    } finally {
      setExporting(false);
    }
  };

  const columns: TableColumnsType<AccountLedgerEntry> = [
    { title: 'تاریخ', dataIndex: 'entry_date', width: 110, render: (d: string) => formatJalaliDate(d) },
    { title: 'نوع', key: 'type', width: 200, render: (_, e) => ledgerEntryTypeLabel(e) },
    {
      title: 'مبلغ',
      dataIndex: 'amount',
      width: 140,
      align: 'left',
      render: (amount: number) => {
        const shown = screenAmount(amount, format);
        return <span style={{ color: shown.color }}>{shown.text}</span>;
      },
    },
    { title: 'طرف', dataIndex: 'counterparty_account_name', width: 140, render: (name: string | null) => name || '—' },
    { title: 'شرح', dataIndex: 'description', ellipsis: true },
    {
      key: 'action',
      width: 80,
      align: 'center',
      render: (_, e) => {
        const action = ledgerRowAction(e);
        if (action === 'none') return null;
        if (action === 'cancel_transfer') {
          return (
            <Popconfirm
              title="این انتقال لغو شود؟"
              description="موجودی هر دو حساب اصلاح می‌شود."
              okText="لغو انتقال"
              cancelText="انصراف"
              onConfirm={() => cancelTransfer(e.source_id!)}
            >
              <Tooltip title="لغو انتقال">
                <Button size="small" type="text" danger icon={<RollbackOutlined />} aria-label="لغو انتقال" />
              </Tooltip>
            </Popconfirm>
          );
        }
        return (
          <Tooltip title="حذف تراکنش">
            <Button size="small" type="text" danger icon={<DeleteOutlined />} aria-label="حذف تراکنش" onClick={() => setDeleting(e)} />
          </Tooltip>
        );
      },
    },
  ];

  return (
    <div data-ledger-panel>
      <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 12, marginBottom: 12 }}>
        <div style={{ flex: 1, minWidth: 240 }}>
          گردش حساب: <strong>{account?.name ?? ''}</strong>
          <span style={{ marginInlineStart: 16 }}>
            موجودی فعلی: <span data-ledger-balance style={{ color: '#1677ff', fontWeight: 600 }}>{account ? formatMoney(account.balance, format) : ''}</span>
          </span>
        </div>
        <Input
          size="small"
          style={{ width: 200 }}
          placeholder="جستجو در گردش..."
          allowClear
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <Button size="small" icon={<PrinterOutlined />} disabled={ledgerLoading} onClick={() => void print()}>
          چاپ
        </Button>
        <Button size="small" icon={<FileExcelOutlined />} loading={exporting} disabled={ledgerLoading} onClick={() => void exportWorkbook()}>
          خروجی اکسل
        </Button>
        <Button size="small" type="text" icon={<CloseOutlined />} aria-label="بستن گردش" onClick={() => useAccountsStore.getState().clearLedger()} />
      </div>
      {searching && (
        <div style={{ color: '#888', fontSize: 12, marginBottom: 8 }}>
          {formatNumber(rows.length)} ردیف از {formatNumber(ledger.length)} نمایش داده می‌شود
        </div>
      )}
      <Table<AccountLedgerEntry>
        size="small"
        rowKey="id"
        columns={columns}
        dataSource={rows}
        loading={ledgerLoading}
        pagination={{ pageSize: 20, showSizeChanger: false, hideOnSinglePage: true }}
        locale={{ emptyText: searching ? 'نتیجه‌ای یافت نشد' : 'گردشی ثبت نشده' }}
      />
      <LedgerEntryDeleteDialog entry={deleting} format={format} onClose={() => setDeleting(null)} onDeleted={() => useAccountsStore.getState().readAfterLedgerDelete()} />
    </div>
  );
}
