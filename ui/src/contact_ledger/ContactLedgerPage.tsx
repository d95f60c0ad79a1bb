// One contact's account: its balance, the summary cards, every transaction with the running
// balance of the whole account, filters and a search, the spreadsheet export, the printed
// statements, the payment to the contact and the cancellation of manual payments.

import { useCallback, useEffect, useMemo, useRef, useState, type HTMLAttributes, type ReactElement } from 'react';
import { Link, useNavigate, useParams } from 'react-router-dom';
import { Button, Card, Input, Popconfirm, Select, Space, Table, Tabs, Tag, Tooltip, Typography, message } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import {
  ArrowRightOutlined, BarChartOutlined, DollarOutlined, FileExcelOutlined, PrinterOutlined, SwapOutlined, FileTextOutlined,
} from '@ant-design/icons';
import type { ContactLedgerSummary, ContactTransaction } from '../contract/commands';
import { useContactLedgerStore } from './contactLedgerStore';
import { errorText } from '../kit/commandClient';
import { formatJalaliDate } from '../kit/dates';
import { formatMoney, paymentMethodLabel, toPersianDigits } from '../kit/persian';
import { useMoneyFormat } from '../settings/useMoneyFormat';
import { useSettingsStore } from '../settings/settingsStore';
import {
  PERIOD_OPTIONS, balancePhrase, filterLines, flowTotals, ledgerAmount, lineDetails, rowReference,
  splitPayments, statusLabel, tabCounts, typeTag, withRunningBalance, type LedgerLine, type Period, type Tab,
} from './ledgerFigures';
import { ledgerCsv, ledgerCsvName, saveLedgerCsv } from './ledgerCsv';
import { LedgerSummaryPanel } from './LedgerSummaryPanel';
import { PayToContactWizard, payContactFromWizard } from './PayToContactWizard';
import { StatementPreview } from './StatementPreview';
import type { WizardValues } from './wizardPayment';
import type { Orientation, ReportKey } from './statementReports';

export const SUMMARY_OPEN_KEY = 'contactLedgerSummaryOpen';

function readSummaryOpen(): boolean {
  try {
    return window.localStorage.getItem(SUMMARY_OPEN_KEY) === '1';
  } catch {
    return false;
  }
}

function keepSummaryOpen(open: boolean) {
  try {
    window.localStorage.setItem(SUMMARY_OPEN_KEY, open ? '1' : '0');
  } catch {
    // the choice then lasts for this visit only
  }
}

const TYPE_ICONS: Record<string, ReactElement> = {
  manual: <SwapOutlined />,
  manual_debt: <FileTextOutlined />,
};

const routeId = (param: string | undefined) => {
  const n = Number(param);
  return Number.isFinite(n) && n > 0 ? n : null;
};

export function ContactLedgerPage() {
  const params = useParams();
  const contactId = routeId(params.id);
  const navigate = useNavigate();
  const format = useMoneyFormat();
  const dark = useSettingsStore((s) => s.theme === 'dark');
  const hardDelete = useSettingsStore((s) => s.hardDeleteManualPayments);

  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [summary, setSummary] = useState<ContactLedgerSummary | null>(null);
  const [rows, setRows] = useState<ContactTransaction[]>([]);
  const [tab, setTab] = useState<Tab>('all');
  const [search, setSearch] = useState('');
  const [period, setPeriod] = useState<Period>('all');
  const [wizardOpen, setWizardOpen] = useState(false);
  const [summaryOpen, setSummaryOpen] = useState(readSummaryOpen);
  const [reportOpen, setReportOpen] = useState(false);
  const [reportKey, setReportKey] = useState<ReportKey>('full');
  const [orientation, setOrientation] = useState<Orientation>('landscape');
  // The id whose answers are awaited: answers for an id the screen has left are dropped.
  const current = useRef(contactId);
  current.current = contactId;

  const load = useCallback(async () => {
    if (contactId === null) {
      setLoading(false);
      return;
    }
    setLoading(true);
    setError(null);
    const store = useContactLedgerStore.getState();
    try {
      const [ledger, transactions] = await Promise.all([store.getContactLedger(contactId), store.getContactTransactions(contactId)]);
      if (current.current !== contactId) return;
      setSummary(ledger);
      setRows(transactions ?? []);
    } catch (failure) {
      if (current.current !== contactId) return;
      const text = errorText(failure, 'خطا در بارگذاری حساب طرف‌حساب');
      setError(text);
      message.error(text);
    } finally {
      if (current.current === contactId) setLoading(false);
    }
  }, [contactId]);

  useEffect(() => {
    setSummary(null);
    setRows([]);
    void load();
  }, [load]);

  const lines = useMemo(() => withRunningBalance(rows), [rows]);
  const shown = useMemo(() => filterLines(lines, { period, tab, search }), [lines, period, tab, search]);
  const counts = useMemo(() => tabCounts(rows), [rows]);
  const splits = useMemo(() => splitPayments(rows), [rows]);
  const net = summary?.net_balance ?? 0;
  const contactName = summary?.contact?.name ?? null;
  const amount = (n: number) => formatMoney(n, { currencyLabel: '', precision: format.precision });
  const reportInput = useMemo(
    () => ({ contact: summary?.contact ?? null, contactId: contactId ?? 0, summary, rows, format }),
    [summary, contactId, rows, format],
  );

  const toggleSummary = () => {
    const open = !summaryOpen;
    setSummaryOpen(open);
    keepSummaryOpen(open);
  };

  const pay = async (values: WizardValues) => {
    await payContactFromWizard(contactId!, values);
    await load();
  };

  const cancelPayment = async (paymentId: number) => {
    try {
      await useContactLedgerStore.getState().cancelManualPayment(paymentId, hardDelete);
    } catch (failure) {
      message.error(errorText(failure, 'خطا در حذف/لغو'));
      return;
    }
    message.success(hardDelete ? 'پرداخت دستی حذف شد' : 'پرداخت دستی لغو شد');
    await load();
  };

  const openReport = () => {
    setReportKey('full');
    setOrientation('landscape');
    setReportOpen(true);
  };

  const exportCsv = async () => {
    if (shown.length === 0) {
      message.warning('داده‌ای برای دانلود وجود ندارد');
      return;
    }
    try {
      const path = await saveLedgerCsv(ledgerCsv(shown, format.currencyLabel), ledgerCsvName(contactName, contactId ?? 0));
      if (path) message.success('فایل اکسل دانلود شد');
    } catch (failure) {
      message.error(errorText(failure, 'ذخیره فایل انجام نشد'));
    }
  };

  const balanceCell = (balance: number) =>
    balance === 0 ? 'صفر' : (
      <span style={{ color: balance > 0 ? '#cf1322' : '#389e0d' }}>
        {`${amount(Math.abs(balance))} ${balance > 0 ? 'بدهکار' : 'بستانکار'}`}
      </span>
    );

  const columns: ColumnsType<LedgerLine> = [
    { title: 'تاریخ', key: 'date', width: 110, render: (_, { row }) => formatJalaliDate(row.transaction_date) },
    {
      title: 'نوع', key: 'type', width: 150,
      render: (_, { row }) => {
        const tag = typeTag(row);
        return <Tag color={tag.color} icon={TYPE_ICONS[row.source] ?? <DollarOutlined />}>{tag.label}</Tag>;
      },
    },
    {
      title: 'شرح', key: 'title',
      render: (_, { row }) => {
        const reference = rowReference(row);
        const method = row.payment_method ? paymentMethodLabel(row.payment_method) : '';
        const second = row.source === 'manual_debt' && row.status
          ? `وضعیت: ${toPersianDigits(statusLabel(row.status))}${method ? ` | ${method}` : ''}`
          : method;
        const details = lineDetails(row, format.precision);
        const split = row.manual_payment_id !== null ? splits.get(row.manual_payment_id) : undefined;
        return (
          <div>
            <div>
              {reference && <Typography.Text strong>{toPersianDigits(reference)}</Typography.Text>}
              {row.title ? `${reference ? ' — ' : ''}${row.title}` : ''}
            </div>
            {second && <Typography.Text type="secondary" style={{ fontSize: 12 }}>{second}</Typography.Text>}
            {details && <div data-line-details><Typography.Text type="secondary" style={{ fontSize: 12 }}>{details}</Typography.Text></div>}
            {split && (
              <Tooltip title={`بخشی از یک پرداخت واحد که بین ${toPersianDigits(split.count)} ردیف تقسیم شده`}>
                <Tag color="purple" data-split-tag>{`بخشی از #${toPersianDigits(row.manual_payment_id)} — جمع ${amount(split.total)}`}</Tag>
              </Tooltip>
            )}
          </div>
        );
      },
    },
    {
      title: <Tooltip title="رویدادهایی که بدهی طرف‌حساب به شما را افزایش می‌دهد">{`بدهکار (${format.currencyLabel})`}</Tooltip>,
      key: 'debit', width: 140,
      render: (_, { row }) => (row.flow === 'debit' ? amount(ledgerAmount(row)) : '—'),
    },
    {
      title: <Tooltip title="پرداخت به طرف‌حساب یا هر رویدادی که بدهی طرف‌حساب را کاهش می‌دهد">{`بستانکار (${format.currencyLabel})`}</Tooltip>,
      key: 'credit', width: 140,
      render: (_, { row }) => (row.flow === 'credit' ? amount(ledgerAmount(row)) : '—'),
    },
    { title: `مانده (${format.currencyLabel})`, key: 'balance', width: 170, render: (_, { balance }) => balanceCell(balance) },
    {
      title: '', key: 'actions', width: 70,
      render: (_, { row }) =>
        row.source === 'manual' && row.manual_payment_id !== null && row.manual_payment_id !== undefined ? (
          <Popconfirm
            title={hardDelete ? 'این پرداخت دستی کاملاً حذف شود؟' : 'این پرداخت دستی لغو شود؟'}
            okText="بله"
            cancelText="خیر"
            onConfirm={() => cancelPayment(row.manual_payment_id!)}
          >
            <Button size="small" danger data-cancel-payment={row.manual_payment_id}>{hardDelete ? 'حذف' : 'لغو'}</Button>
          </Popconfirm>
        ) : null,
    },
  ];

  const totals = flowTotals(shown);
  const dashZero = (n: number) => (n === 0 ? '—' : amount(n));

  return (
    <div data-screen="contact-ledger" style={{ padding: 16 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 12, gap: 8 }} data-ledger-header>
        <Space wrap>
          <Button icon={<ArrowRightOutlined />} onClick={() => navigate('/contacts')}>بازگشت</Button>
          {summary && (
            <>
              <Typography.Title level={4} style={{ margin: 0 }}>{`حساب طرف‌حساب: ${contactName || '—'}`}</Typography.Title>
              <Tag color={net > 0 ? 'red' : net < 0 ? 'green' : 'default'} data-ledger-balance>
                {`مانده: ${formatMoney(Math.abs(net), format)} — ${balancePhrase(net)}`}
              </Tag>
            </>
          )}
        </Space>
        <Space>
          <Button type="primary" icon={<DollarOutlined />} disabled={contactId === null} onClick={() => setWizardOpen(true)}>
            پرداخت به طرف‌حساب
          </Button>
          <Button icon={<BarChartOutlined />} onClick={toggleSummary}>{summaryOpen ? 'بستن خلاصه' : 'خلاصه و نمودار'}</Button>
        </Space>
      </div>

      {error && (
        <Card style={{ borderColor: '#ff4d4f', background: '#fff1f0', marginBottom: 12 }} data-ledger-error>
          <Typography.Text type="danger">{error}</Typography.Text>
          <div style={{ marginTop: 8 }}>
            <Space>
              <Button onClick={() => void load()}>تلاش مجدد</Button>
              <Link to="/contacts">بازگشت به لیست اشخاص</Link>
            </Space>
          </div>
        </Card>
      )}

      {summaryOpen && <LedgerSummaryPanel netBalance={net} rows={rows} format={format} dark={dark} />}

      <Card
        size="small"
        data-ledger-table
        title={
          <Tabs
            activeKey={tab}
            onChange={(key) => setTab(key as Tab)}
            items={[
              { key: 'all', label: `همه (${toPersianDigits(counts.all)})` },
              { key: 'payments', label: `پرداخت‌ها (${toPersianDigits(counts.payments)})` },
              { key: 'debts', label: `اسناد بدهی (${toPersianDigits(counts.debts)})` },
            ]}
          />
        }
        extra={
          <Space wrap>
            <Select<Period> value={period} onChange={setPeriod} options={[...PERIOD_OPTIONS]} style={{ width: 130 }} data-period-select />
            <Input.Search allowClear placeholder="جستجو شرح، مبلغ، تاریخ..." value={search} onChange={(e) => setSearch(e.target.value)} style={{ width: 240 }} />
            <Button icon={<FileExcelOutlined />} disabled={shown.length === 0} onClick={exportCsv}>اکسل</Button>
            <Button icon={<PrinterOutlined />} disabled={rows.length === 0} onClick={openReport}>مشاهده گزارش</Button>
          </Space>
        }
      >
        <Table<LedgerLine>
          rowKey={(line) => line.row.row_key}
          dataSource={shown}
          columns={columns}
          loading={loading}
          size="small"
          pagination={{ defaultPageSize: 20, showSizeChanger: true }}
          locale={{ emptyText: 'تراکنشی ثبت نشده' }}
          rowClassName={(line) => `ledger-row-${line.row.flow}`}
          onRow={(line) => ({ 'data-row-key': line.row.row_key } as HTMLAttributes<HTMLElement>)}
          summary={() =>
            shown.length === 0 ? null : (
              <Table.Summary.Row data-ledger-totals>
                <Table.Summary.Cell index={0} colSpan={3}>{`جمع (${toPersianDigits(shown.length)} ردیف)`}</Table.Summary.Cell>
                <Table.Summary.Cell index={3}>{dashZero(totals.debit)}</Table.Summary.Cell>
                <Table.Summary.Cell index={4}>{dashZero(totals.credit)}</Table.Summary.Cell>
                <Table.Summary.Cell index={5} colSpan={2} />
              </Table.Summary.Row>
            )
          }
        />
      </Card>

      <PayToContactWizard
        open={wizardOpen}
        contactName={contactName}
        netBalance={net}
        moneyFormat={format}
        onClose={() => setWizardOpen(false)}
        onSubmit={pay}
      />
      <StatementPreview
        open={reportOpen}
        reportKey={reportKey}
        orientation={orientation}
        input={reportInput}
        onChange={(key, o) => {
          setReportKey(key);
          setOrientation(o);
        }}
        onClose={() => setReportOpen(false)}
      />
    </div>
  );
}
