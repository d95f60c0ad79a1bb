// A period's figures with its expenses and top-ups, as read when the window was asked for.

import { Button, Col, Divider, Modal, Row, Statistic, Table } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { PrinterOutlined } from '@ant-design/icons';
import type { ImprestPeriod, ImprestPeriodExpense, ImprestPeriodIncome } from './imprestStore';
import { formatMoney, numberOrZero, toPersianDigits, type MoneyFormat } from '../kit/persian';
import { formatJalaliDate } from '../kit/dates';
import { RecordNumber } from '../kit/RecordNumber';

export interface PeriodDetails {
  period: ImprestPeriod;
  expenses: ImprestPeriodExpense[];
  incomes: ImprestPeriodIncome[];
}

interface Props {
  details: PeriodDetails | null;
  money: MoneyFormat;
  printing: boolean;
  onPrint: (details: PeriodDetails) => void;
  onClose: () => void;
}

interface RecordRow {
  id: number;
  number: string;
  date: string;
  category_name: string;
  description: string | null;
  total_amount: number;
}

function recordColumns(money: MoneyFormat): ColumnsType<RecordRow> {
  return [
    { title: 'شماره', dataIndex: 'number', render: (v) => <RecordNumber>{toPersianDigits(v)}</RecordNumber> },
    { title: 'تاریخ', dataIndex: 'date', render: (v) => formatJalaliDate(v) || '-' },
    { title: 'دسته', dataIndex: 'category_name' },
    { title: 'شرح', dataIndex: 'description' },
    { title: 'مبلغ', dataIndex: 'total_amount', align: 'left', render: (v) => formatMoney(v, money) },
  ];
}

// The expenses and the top-ups are listed in the same small table, 15 rows a page.
function RecordTable({ rows, money, className, emptyText }: { rows: RecordRow[]; money: MoneyFormat; className: string; emptyText?: string }) {
  return (
    <Table<RecordRow>
      size="small"
      rowKey="id"
      className={className}
      columns={recordColumns(money)}
      dataSource={rows}
      pagination={{ pageSize: 15 }}
      locale={emptyText === undefined ? undefined : { emptyText }}
    />
  );
}

export function PeriodDetailsModal({ details, money, printing, onPrint, onClose }: Props) {
  if (!details) return null;
  const { period, expenses, incomes } = details;
  const expenseRows: RecordRow[] = expenses.map((e) => ({ ...e, number: e.expense_number, date: e.expense_date }));
  const incomeRows: RecordRow[] = incomes.map((r) => ({ ...r, number: r.income_number, date: r.income_date }));
  const stat = (title: string, value: string) => (
    <Col span={6}>
      <Statistic title={title} value={value} valueStyle={{ fontSize: 18 }} />
    </Col>
  );

  return (
    <Modal
      open
      width={900}
      title={`جزئیات دوره: ${period.title}`}
      onCancel={onClose}
      destroyOnHidden
      footer={[
        <Button key="print" icon={<PrinterOutlined />} loading={printing} onClick={() => onPrint(details)}>
          مشاهده گزارش و چاپ
        </Button>,
        <Button key="close" onClick={onClose}>بستن</Button>,
      ]}
    >
      <Row gutter={16}>
        {stat('شارژ شده', formatMoney(numberOrZero(period.charged_amount), money))}
        {stat('مصرف', formatMoney(period.spent_amount, money))}
        {stat('باقی‌مانده', formatMoney(period.remaining_amount, money))}
        {stat('تعداد هزینه', toPersianDigits(numberOrZero(period.expense_count)))}
      </Row>
      <Divider>هزینه‌های این دوره</Divider>
      <RecordTable rows={expenseRows} money={money} className="imprest-details-expenses" emptyText="هزینه‌ای ثبت نشده" />
      {incomeRows.length > 0 && (
        <>
          <Divider>شارژهای این دوره</Divider>
          <RecordTable rows={incomeRows} money={money} className="imprest-details-incomes" />
        </>
      )}
    </Modal>
  );
}
