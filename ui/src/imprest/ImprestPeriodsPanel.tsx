// The imprest tab: the figures of the open periods, the list of every period with the actions its
// state allows, the period and settlement forms, the details window and the period report.

import { useEffect, useState, type ReactNode } from 'react';
import { onServerPcOnly } from '../kit/commandClient';
import { ServerPcOnly } from '../kit/ServerPcOnly';
import { Alert, Button, Card, Popconfirm, Space, Table, Tag, Tooltip, Typography, message } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import {
  CheckOutlined, DeleteOutlined, EditOutlined, EyeOutlined, PlusOutlined, PrinterOutlined, StarFilled,
  StarOutlined, UndoOutlined, WalletOutlined,
} from '@ant-design/icons';
import { useImprestStore, type ImprestPeriod, type ImprestPeriodExpense, type ImprestPeriodIncome } from './imprestStore';
import { useAccountsStore } from '../accounts/accountsStore';
import { settingsStore, useSettingsStore } from '../settings/settingsStore';
import { runAction } from '../kit/actionFeedback';
import { errorText } from '../kit/commandClient';
import { formatMoney, numberOrZero, toPersianDigits } from '../kit/persian';
import { useMoneyFormat } from '../settings/useMoneyFormat';
import { formatJalaliDate } from '../kit/dates';
import { PastelIconButton } from '../kit/PastelIconButton';
import { PrintPreviewModal } from '../kit/PrintPreviewModal';
import { RecordNumber } from '../kit/RecordNumber';
import {
  accountNameOf, isOpenPeriod, periodChips, periodStatusTag, remainingTone, reportFileName,
} from './periodFigures';
import { ImprestPeriodReport } from './imprestPeriodReport';
import { PeriodFormModal } from './PeriodFormModal';
import { SettlementModal } from './SettlementModal';
import { PeriodDetailsModal, type PeriodDetails } from './PeriodDetailsModal';
import './imprest.css';

interface Props {
  // Set by the cashflow screen, which supplies its own margin.
  embedded?: boolean;
}

interface Preview {
  html: string;
  title: string;
  fileName: string;
}

const dateOrDash = (value: unknown) => formatJalaliDate(value) || '-';

// A text of a row in at most two lines, the whole of it on hover.
function CellText({ text, ...data }: { text: string; [data: `data-${string}`]: unknown }) {
  return (
    <Tooltip title={text}>
      <span className="imprest-cell-text" {...data}>{text}</span>
    </Tooltip>
  );
}

function Chip({ label, value, icon }: { label: string; value: string; icon?: ReactNode }) {
  return (
    <Card size="small" style={{ flex: 1, minWidth: 180 }} className="imprest-chip">
      <Typography.Text type="secondary">
        {icon} {label}
      </Typography.Text>
      <div style={{ fontSize: 18, fontWeight: 600, marginTop: 4 }}>{value}</div>
    </Card>
  );
}

// On a PC in client mode the LAN server serves no imprest command: the tab says so and reads nothing.
export function ImprestPeriodsPanel(props: Props = {}) {
  return onServerPcOnly('get_imprest_periods') ? (
    <div data-imprest-panel>
      <ServerPcOnly what="دوره‌های تنخواه" />
    </div>
  ) : (
    <PeriodsPanel {...props} />
  );
}

function PeriodsPanel({ embedded = false }: Props) {
  const periods = useImprestStore((s) => s.periods);
  const loading = useImprestStore((s) => s.loading);
  const defaultPeriodId = useSettingsStore((s) => s.defaultImprestPeriodId);
  const money = useMoneyFormat();

  const [formState, setFormState] = useState<{ period: ImprestPeriod | null } | null>(null);
  const [settling, setSettling] = useState<ImprestPeriod | null>(null);
  const [details, setDetails] = useState<PeriodDetails | null>(null);
  const [preview, setPreview] = useState<Preview | null>(null);
  const [building, setBuilding] = useState<ReadonlySet<number>>(new Set());

  useEffect(() => {
    void useImprestStore.getState().loadPeriods();
    useAccountsStore.getState().loadAccounts().catch(() => {
      // the account list is only needed for names; the store keeps the error
    });
  }, []);

  const chips = periodChips(periods);

  const markBuilding = (id: number, on: boolean) =>
    setBuilding((current) => {
      const next = new Set(current);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  const openReport = async (
    period: ImprestPeriod,
    lists?: { expenses: ImprestPeriodExpense[]; incomes: ImprestPeriodIncome[] },
  ) => {
    markBuilding(period.id, true);
    try {
      const store = useImprestStore.getState();
      const [expenses, incomes] = lists
        ? [lists.expenses, lists.incomes]
        : await Promise.all([store.fetchPeriodExpenses(period.id), store.fetchPeriodIncomes(period.id)]);
      const html = ImprestPeriodReport({
        period,
        expenses,
        incomes,
        holderName: period.holder_name || '—',
        accountName: accountNameOf(useAccountsStore.getState().accounts, period.account_id),
        currencyLabel: money.currencyLabel,
        currencyPrecision: money.precision,
      });
      setPreview({ html, title: `گزارش دوره تنخواه: ${period.title}`, fileName: reportFileName(period) });
    } catch (error) {
      message.error(errorText(error, 'خطا در ساخت گزارش دوره تنخواه'));
    } finally {
      markBuilding(period.id, false);
    }
  };

  const openDetails = async (period: ImprestPeriod) => {
    const store = useImprestStore.getState();
    try {
      const [expenses, incomes] = await Promise.all([store.fetchPeriodExpenses(period.id), store.fetchPeriodIncomes(period.id)]);
      setDetails({ period, expenses, incomes });
    } catch (error) {
      console.error('Error loading imprest period details:', error);
    }
  };

  const toggleDefault = async (period: ImprestPeriod) => {
    const isDefault = defaultPeriodId === period.id;
    await settingsStore.getState().setDefaultImprestPeriodId(isDefault ? null : period.id);
    message.success(isDefault ? 'پیش‌فرض برداشته شد' : `«${period.title}» دورهٔ پیش‌فرض شد`);
  };

  const reopen = (period: ImprestPeriod) =>
    runAction(() => useImprestStore.getState().reopenPeriod(period.id), 'بازگشایی شد');
  const remove = (period: ImprestPeriod) =>
    runAction(() => useImprestStore.getState().deletePeriod(period.id), 'حذف شد');

  const actions = (period: ImprestPeriod) => {
    const isDefault = defaultPeriodId === period.id;
    return (
      <Space wrap size={4}>
        <Button size="small" icon={<EyeOutlined />} onClick={() => void openDetails(period)}>جزئیات</Button>
        <Button size="small" icon={<PrinterOutlined />} loading={building.has(period.id)} onClick={() => void openReport(period)}>
          چاپ
        </Button>
        {isOpenPeriod(period) ? (
          <>
            <PastelIconButton
              variant="orange"
              icon={isDefault ? <StarFilled style={{ color: '#faad14' }} /> : <StarOutlined />}
              title={isDefault ? 'برداشتن دورهٔ پیش‌فرض' : 'انتخاب به‌عنوان دورهٔ پیش‌فرض'}
              onClick={() => void toggleDefault(period)}
            />
            <PastelIconButton variant="edit" icon={<EditOutlined />} title="ویرایش" onClick={() => setFormState({ period })} />
            <Button size="small" type="primary" icon={<CheckOutlined />} onClick={() => setSettling(period)}>تسویه</Button>
            <Popconfirm title="حذف دوره؟" onConfirm={() => remove(period)}>
              <PastelIconButton variant="delete" icon={<DeleteOutlined style={{ color: '#ff4d4f' }} />} title="حذف" />
            </Popconfirm>
          </>
        ) : (
          <Popconfirm title="بازگشایی دوره؟" onConfirm={() => reopen(period)}>
            <Button size="small" icon={<UndoOutlined />}>بازگشایی</Button>
          </Popconfirm>
        )}
      </Space>
    );
  };

  const moneyColumn = (title: string, render: (p: ImprestPeriod) => ReactNode): ColumnsType<ImprestPeriod>[number] => ({
    title, key: title, width: 130, align: 'left', render: (_, p) => render(p),
  });

  const columns: ColumnsType<ImprestPeriod> = [
    { title: 'شماره', dataIndex: 'period_number', width: 110, render: (v) => <RecordNumber>{toPersianDigits(v)}</RecordNumber> },
    {
      title: 'عنوان', dataIndex: 'title',
      render: (v, p) => (
        <div className="imprest-title">
          <CellText text={String(v ?? '')} data-period-title />
          {defaultPeriodId === p.id && <Tag color="gold">پیش‌فرض</Tag>}
        </div>
      ),
    },
    { title: 'تنخواه‌گردان', dataIndex: 'holder_name', width: 120, render: (v) => (v ? <CellText text={String(v)} /> : '-') },
    { title: 'شروع', dataIndex: 'start_date', width: 100, render: dateOrDash },
    { title: 'پایان', dataIndex: 'end_date', width: 100, render: dateOrDash },
    moneyColumn('شارژ شده', (p) => formatMoney(numberOrZero(p.charged_amount), money)),
    moneyColumn('مصرف‌شده', (p) => formatMoney(p.spent_amount, money)),
    moneyColumn('باقی‌مانده', (p) => (
      <Typography.Text type={remainingTone(p.remaining_amount) === 'error' ? 'danger' : 'success'} className="imprest-remaining">
        {formatMoney(p.remaining_amount, money)}
      </Typography.Text>
    )),
    {
      title: 'وضعیت', dataIndex: 'status', width: 90,
      render: (v) => {
        const tag = periodStatusTag(v);
        return <Tag color={tag.color}>{tag.label}</Tag>;
      },
    },
    { title: 'عملیات', key: 'actions', width: 190, render: (_, p) => actions(p) },
  ];

  const newPeriod = () => setFormState({ period: null });

  return (
    <div className="imprest-periods-panel" style={{ padding: embedded ? 0 : 24 }}>
      <div style={{ display: 'flex', gap: 12, flexWrap: 'wrap', marginBottom: 16 }}>
        <Chip label="دوره‌های باز" icon={<WalletOutlined />} value={toPersianDigits(chips.openCount)} />
        <Chip label="مجموع باقی‌مانده" value={formatMoney(chips.openRemaining, money)} />
        <Chip label="کل دوره‌ها" value={toPersianDigits(chips.totalCount)} />
      </div>

      {!loading && periods.length === 0 && (
        <Alert
          type="warning"
          showIcon
          style={{ marginBottom: 16 }}
          message="هنوز دوره تنخواه ایجاد نکرده‌اید"
          description={
            <div>
              <div>برای ثبت و مدیریت هزینه‌ها و شارژهای هر دوره، ابتدا یک دوره تنخواه ایجاد کنید.</div>
              <Button type="primary" icon={<PlusOutlined />} style={{ marginTop: 8 }} onClick={newPeriod}>
                ایجاد دوره تنخواه
              </Button>
            </div>
          }
        />
      )}

      <Card
        title="دوره‌های تنخواه"
        extra={<Button icon={<PlusOutlined />} onClick={newPeriod}>دوره جدید</Button>}
      >
        <Table<ImprestPeriod>
          rowKey="id"
          className="imprest-periods-table"
          size="small"
          tableLayout="fixed"
          columns={columns}
          dataSource={periods}
          loading={loading}
          pagination={{ pageSize: 20 }}
          locale={{ emptyText: 'دوره تنخواهی ایجاد نشده است' }}
        />
      </Card>

      <PeriodFormModal open={formState !== null} period={formState?.period ?? null} onClose={() => setFormState(null)} />
      <SettlementModal period={settling} money={money} onClose={() => setSettling(null)} />
      <PeriodDetailsModal
        details={details}
        money={money}
        printing={details ? building.has(details.period.id) : false}
        onPrint={(d) => void openReport(d.period, d)}
        onClose={() => setDetails(null)}
      />
      <PrintPreviewModal
        open={preview !== null}
        html={preview?.html}
        title={preview?.title}
        fileName={preview?.fileName}
        paginate
        onClose={() => setPreview(null)}
      />
    </div>
  );
}
