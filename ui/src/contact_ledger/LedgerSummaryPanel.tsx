// The ledger's summary cards: the balance, the payments, the last transaction and the trend of the
// last six Jalali months, drawn as two lines in a 100 × 100 box stretched to its card.

import { useState } from 'react';
import { Card, Col, Row, Typography } from 'antd';
import type { ContactTransaction } from '../contract/commands';
import { formatJalaliDate } from '../kit/dates';
import { formatMoney, formatNumber, type MoneyFormat } from '../kit/persian';
import { balancePhrase, daysAgoText, lastTransaction, paymentsCard, sixMonthTrend, type ChartPoint } from './ledgerFigures';

const DEBIT_COLOR = '#cf1322';
const CREDIT_COLOR = '#389e0d';

function balanceLook(net: number, dark: boolean) {
  if (net > 0) return { color: '#cf1322', background: dark ? '#2a1215' : '#fff1f0' };
  if (net < 0) return { color: '#389e0d', background: dark ? '#162312' : '#f6ffed' };
  return { color: '#52c41a', background: dark ? '#1f1f1f' : '#f6ffed' };
}

function TrendChart({ points, format }: { points: ChartPoint[]; format: MoneyFormat }) {
  const [hover, setHover] = useState<number | null>(null);
  const line = (y: (p: ChartPoint) => number) => points.map((p) => `${p.x},${y(p)}`).join(' ');
  const area = (y: (p: ChartPoint) => number) =>
    `${points[0].x},96 ${line(y)} ${points[points.length - 1].x},96`;
  const shown = hover === null ? null : points[hover];
  return (
    <div data-trend-chart>
      <div style={{ display: 'flex', gap: 12, fontSize: 12 }}>
        <span style={{ color: DEBIT_COLOR }}>● بدهکار</span>
        <span style={{ color: CREDIT_COLOR }}>● بستانکار</span>
      </div>
      <svg viewBox="0 0 100 100" preserveAspectRatio="none" style={{ width: '100%', height: 90, direction: 'ltr' }}>
        <polygon points={area((p) => p.debitY)} fill={DEBIT_COLOR} fillOpacity={0.12} />
        <polygon points={area((p) => p.creditY)} fill={CREDIT_COLOR} fillOpacity={0.12} />
        <polyline points={line((p) => p.debitY)} fill="none" stroke={DEBIT_COLOR} strokeWidth={1.5} vectorEffect="non-scaling-stroke" />
        <polyline points={line((p) => p.creditY)} fill="none" stroke={CREDIT_COLOR} strokeWidth={1.5} vectorEffect="non-scaling-stroke" />
        {points.map((p, i) => (
          <g key={p.label} onMouseEnter={() => setHover(i)} onMouseLeave={() => setHover(null)}>
            <circle cx={p.x} cy={p.debitY} r={1.6} fill={DEBIT_COLOR} />
            <circle cx={p.x} cy={p.creditY} r={1.6} fill={CREDIT_COLOR} />
            <rect x={p.x - 4} y={0} width={8} height={100} fill="transparent" />
          </g>
        ))}
      </svg>
      <div style={{ display: 'flex', justifyContent: 'space-between', direction: 'ltr', fontSize: 11 }}>
        {points.map((p) => <span key={p.label} data-chart-month>{p.label}</span>)}
      </div>
      {shown && (
        <div style={{ fontSize: 12 }} data-chart-hover>
          {shown.label} — بدهکار: {formatMoney(shown.debit, format)} — بستانکار: {formatMoney(shown.credit, format)}
        </div>
      )}
    </div>
  );
}

interface Props {
  netBalance: number;
  rows: readonly ContactTransaction[];
  format: MoneyFormat;
  dark: boolean;
  now?: Date;
}

export function LedgerSummaryPanel({ netBalance, rows, format, dark, now = new Date() }: Props) {
  const look = balanceLook(netBalance, dark);
  const payments = paymentsCard(rows);
  const last = lastTransaction(rows, now);
  return (
    <Row gutter={12} style={{ marginBottom: 12 }} data-ledger-summary>
      <Col span={5}>
        <Card size="small" title="مانده حساب" style={{ background: look.background, height: '100%' }} data-card="balance">
          <Typography.Title level={4} style={{ color: look.color, margin: 0 }}>{formatMoney(Math.abs(netBalance), format)}</Typography.Title>
          <div style={{ color: look.color }}>{balancePhrase(netBalance)}</div>
        </Card>
      </Col>
      <Col span={5}>
        <Card size="small" title="جمع پرداخت‌ها" style={{ height: '100%' }} data-card="payments">
          <Typography.Title level={4} style={{ margin: 0 }}>{payments ? formatMoney(payments.total, format) : '—'}</Typography.Title>
          <div>{payments ? `${formatNumber(payments.count)} پرداخت` : '—'}</div>
        </Card>
      </Col>
      <Col span={5}>
        <Card size="small" title="آخرین تراکنش" style={{ height: '100%' }} data-card="last">
          <Typography.Title level={4} style={{ margin: 0 }}>{last ? daysAgoText(last.days) : '—'}</Typography.Title>
          <div>{last ? formatJalaliDate(last.date) : '—'}</div>
        </Card>
      </Col>
      <Col span={9}>
        <Card size="small" title="روند ۶ ماه اخیر" style={{ height: '100%' }} data-card="trend">
          <TrendChart points={sixMonthTrend(rows, now)} format={format} />
        </Card>
      </Col>
    </Row>
  );
}
