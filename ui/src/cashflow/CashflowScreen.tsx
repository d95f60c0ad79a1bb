// The cashflow screen: expenses and imprest top-ups with filters and search, the balance and
// unpaid figures, the imprest periods tab, and the windows of the form, the category manager, the
// voucher and report previews and the spreadsheet export. The filters are the query of each kind's
// page and the tables turn the book's pages: the screen holds the rows it shows and their count,
// asks for the search once typing pauses, and reads longer lists (the printed report, the exports,
// the unpaid expenses) only when they are asked for, so it stays quick with a hundred thousand
// records.

import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  Button, Dropdown, Input, Modal, Popconfirm, Space, Spin, Table, Tabs, Tag, Typography, message,
} from 'antd';
import type { ColumnsType } from 'antd/es/table';
import {
  DeleteOutlined, EditOutlined, EyeOutlined, FileExcelOutlined, PaperClipOutlined, PlusOutlined, PrinterOutlined,
  SearchOutlined,
} from '@ant-design/icons';
import type { DateEntry } from '../kit/JalaliDatePicker';
import { RestingDatePicker, RestingSelect } from '../kit/restingFields';
import { runAction, showFailure } from '../kit/actionFeedback';
import { HelpLink } from '../kit/HelpLink';
import { ClickPopover } from '../kit/ClickPopups';
import { HoverTooltip } from '../kit/HoverTooltip';
import { PastelIconButton } from '../kit/PastelIconButton';
import { PlainTabBar } from '../kit/PlainTabBar';
import { onDemand, preloadWhenIdle, useOpenedOnce } from '../kit/onDemand';
import { useMoneyFormat } from '../settings/useMoneyFormat';
import { errorText } from '../kit/commandClient';
import { formatJalaliDate, toIsoDate } from '../kit/dates';
import { fromPickerDate } from '../kit/pickerDates';
import {
  expenseStatusLabel, formatMoney, incomeStatusLabel, paymentMethodLabel, toPersianDigits,
} from '../kit/persian';
import { cashflowExportName, saveSpreadsheet } from '../kit/spreadsheetExport';
import { RecordNumber } from '../kit/RecordNumber';
import { useAccountsStore } from '../accounts/accountsStore';
import { sameCounts, useAttachmentsStore, type AttachmentCounts } from '../attachments/attachmentsStore';
import {
  FIRST_PAGE, useCashflowStore, type CashflowKind, type CashflowQuery, type CashflowRecord, type Expense,
  type Income,
} from './cashflowStore';
import { isIncome, sideOf } from './recordSide';
import { useImprestStore } from '../imprest/imprestStore';
import { useSettingsStore } from '../settings/settingsStore';
import type { FormSuccess } from './ExpenseIncomeForm';
import { categoryPathLabels } from './categories';
import { CashflowListReport, ExpensePaymentVoucher, reportFileName, voucherFileName } from './documents';
import {
  METHOD_FILTER_CHOICES, START_FILTERS, STATUS_FILTER_CHOICES, categoryFilterChoices, filtersDiffer, filtersQuery,
  sameFilters, type Filters, type Tab,
} from './screenLogic';
import { CashflowWorkbook } from './workbook';
import './cashflow.css';

// The windows the screen opens on a click, and the imprest periods' tab, are chunks of their own,
// fetched once the first lists are drawn and the page is idle.
const ExpenseIncomeForm = onDemand(async () => (await import('./ExpenseIncomeForm')).ExpenseIncomeForm);
const CategoryManager = onDemand(async () => (await import('./CategoryManager')).CategoryManager);
const AttachmentsPanel = onDemand(async () => (await import('../attachments/AttachmentsPanel')).AttachmentsPanel);
const PrintPreviewModal = onDemand(async () => (await import('../kit/PrintPreviewModal')).PrintPreviewModal);
const ImprestPeriodsPanel = onDemand(async () => (await import('../imprest/ImprestPeriodsPanel')).ImprestPeriodsPanel);
const WINDOWS = [ExpenseIncomeForm, CategoryManager, AttachmentsPanel, PrintPreviewModal, ImprestPeriodsPanel];

interface Preview {
  html: string;
  fileName: string;
}

interface AttachmentsWindow {
  entityType: CashflowKind;
  entityId: number;
  title: string;
}

// A text that is no date sets no bound.
const dayOf = (d: DateEntry): string | null => {
  const jalali = fromPickerDate(d);
  return jalali ? toIsoDate(jalali) || null : null;
};

// How long typing must pause before the rows of the search text are asked for.
export const SEARCH_PAUSE_MS = 200;

// A read quicker than this shows no spinner over the rows it replaces (a page turn is usually
// quicker); a table with no rows yet shows it at once rather than its empty text.
const SPINNER_DELAY_MS = 300;

const PAGE_SIZES = [20, 50, 100, 200];

// The search box: every key shows at once, and the text goes on to the filters once typing pauses
// (at once when the box is emptied), so the book is asked once per pause rather than once per key,
// and a key redraws this box alone.
function SearchBox({ value, onSearch }: { value: string; onSearch: (text: string) => void }) {
  const [text, setText] = useState(value);
  const sent = useRef(value);
  // A change from outside (the filters cleared) shows at once; the text this box sent does not
  // overwrite what has been typed since.
  useEffect(() => {
    if (value !== sent.current) {
      sent.current = value;
      setText(value);
    }
  }, [value]);
  useEffect(() => {
    if (text === sent.current) return undefined;
    const timer = setTimeout(() => {
      sent.current = text;
      onSearch(text);
    }, text === '' ? 0 : SEARCH_PAUSE_MS);
    return () => clearTimeout(timer);
    // Only typing starts the pause.
  }, [text]);
  return (
    <Input
      allowClear
      prefix={<SearchOutlined />}
      placeholder="جستجو شماره، دسته، طرف حساب..."
      value={text}
      onChange={(e) => setText(e.target.value)}
      style={{ width: 240 }}
    />
  );
}

function SummaryCard({ color, background, children }: { color: string; background: string; children: ReactNode }) {
  return (
    <div
      style={{
        display: 'flex', alignItems: 'center', gap: 8, padding: '6px 14px', borderRadius: 8, color, background,
        border: `1px solid ${color}59`, fontWeight: 600,
      }}
    >
      {children}
    </div>
  );
}

export function CashflowScreen() {
  const expensePage = useCashflowStore((s) => s.expensePage);
  const incomePage = useCashflowStore((s) => s.incomePage);
  const expenseQuery = useCashflowStore((s) => s.expenseQuery);
  const incomeQuery = useCashflowStore((s) => s.incomeQuery);
  const pendingTotal = useCashflowStore((s) => s.pendingTotal);
  const expenseCategories = useCashflowStore((s) => s.expenseCategories);
  const incomeCategories = useCashflowStore((s) => s.incomeCategories);
  const reading = useCashflowStore((s) => s.reading);
  const accounts = useAccountsStore((s) => s.accounts);
  const totalBalance = useAccountsStore((s) => s.totalBalance);
  const periods = useImprestStore((s) => s.periods);
  const theme = useSettingsStore((s) => s.theme);
  const sellerName = useSettingsStore((s) => s.sellerName);
  const money = useMoneyFormat();
  const { currencyLabel, precision: currencyPrecision } = money;
  const dark = theme === 'dark';
  const [modal, modalHolder] = Modal.useModal();

  const [tab, setTab] = useState<Tab>('expenses');
  const [filters, setFilters] = useState<Filters>(START_FILTERS);
  const [fromDay, setFromDay] = useState<DateEntry>(null);
  const [toDay, setToDay] = useState<DateEntry>(null);
  const [counts, setCounts] = useState<{ expense: AttachmentCounts; income: AttachmentCounts }>({ expense: {}, income: {} });
  const [form, setForm] = useState<{ kind: CashflowKind; id: number | null } | null>(null);
  const [managerOpen, setManagerOpen] = useState(false);
  const [attachments, setAttachments] = useState<AttachmentsWindow | null>(null);
  const [voucher, setVoucher] = useState<Preview | null>(null);
  const [report, setReport] = useState<Preview | null>(null);
  const [exporting, setExporting] = useState(false);
  const [printing, setPrinting] = useState(false);
  // The windows that open with `open` are drawn from their first opening on, so that they close
  // with the kit's motion as before.
  const managerDrawn = useOpenedOnce(managerOpen);
  const voucherDrawn = useOpenedOnce(!!voucher);
  const reportDrawn = useOpenedOnce(!!report);
  const attachmentsDrawn = useOpenedOnce(!!attachments);
  // The unpaid expenses as read when the popover last opened.
  const [unpaid, setUnpaid] = useState<{ rows: Expense[] | null; error: string | null }>({ rows: null, error: null });

  const loadCounts = useCallback(() => {
    const { getAttachmentCounts } = useAttachmentsStore.getState();
    Promise.all([getAttachmentCounts('expense'), getAttachmentCounts('income')])
      .then(([expense, income]) =>
        // The same counts again (a book without attachments, most often) draw nothing again.
        setCounts((prev) => (sameCounts(prev.expense, expense) && sameCounts(prev.income, income) ? prev : { expense, income })),
      )
      .catch(() => {
        // the old counts stay
      });
  }, []);

  useEffect(() => {
    let gone = false;
    let stopPreload: (() => void) | null = null;
    // The shell's start-up reads are usually on their way: the screen joins them.
    useCashflowStore
      .getState()
      .loadAll()
      .catch((error) => message.error(errorText(error, 'خطا در بارگذاری')))
      .finally(() => {
        if (!gone) stopPreload = preloadWhenIdle(...WINDOWS);
      });
    useAccountsStore.getState().loadAccounts().catch(() => {});
    loadCounts();
    return () => {
      gone = true;
      stopPreload?.();
    };
  }, [loadCounts]);

  const activeKind: CashflowKind = tab === 'incomes' ? 'income' : 'expense';
  const activeTree = tab === 'incomes' ? incomeCategories : expenseCategories;

  // Category labels by id, for the rows' cells.
  const expenseLabels = useMemo(() => categoryPathLabels(expenseCategories), [expenseCategories]);
  const incomeLabels = useMemo(() => categoryPathLabels(incomeCategories), [incomeCategories]);
  const categoryChoices = useMemo(() => categoryFilterChoices(activeTree), [activeTree]);

  // The filters as each kind's query; a chosen category bounds the kind of the active tab, whose
  // tree it comes from. A query that asks for other rows starts again at the first page (and keeps
  // the page size); one the store already holds (the screen opened again) is not read twice.
  const expenseFilter = useMemo(
    () => filtersQuery(filters, tab === 'expenses' ? expenseCategories : null),
    [filters, tab, expenseCategories],
  );
  const incomeFilter = useMemo(
    () => filtersQuery(filters, tab === 'incomes' ? incomeCategories : null),
    [filters, tab, incomeCategories],
  );
  useEffect(() => {
    const store = useCashflowStore.getState();
    const wanted: Array<[CashflowKind, CashflowQuery, CashflowQuery]> = [
      ['expense', expenseFilter, store.expenseQuery],
      ['income', incomeFilter, store.incomeQuery],
    ];
    for (const [kind, filter, current] of wanted) {
      if (sameFilters(filter, current)) continue;
      store
        .setQuery(kind, { ...filter, offset: 0, limit: current.limit ?? FIRST_PAGE.limit })
        .catch((error) => showFailure(error, 'خطا در بارگذاری'));
    }
  }, [expenseFilter, incomeFilter]);

  const turnPage = (kind: CashflowKind, page: number, pageSize: number) => {
    const store = useCashflowStore.getState();
    const current = kind === 'expense' ? store.expenseQuery : store.incomeQuery;
    store
      .setQuery(kind, { ...current, offset: (page - 1) * pageSize, limit: pageSize })
      .catch((error) => showFailure(error, 'خطا در بارگذاری'));
  };

  const changeTab = (next: string) => {
    setTab(next as Tab);
    setFilters((f) => ({ ...f, categoryId: 'all', status: 'all' }));
  };
  const patch = (p: Partial<Filters>) => setFilters((f) => ({ ...f, ...p }));
  const clearFilters = () => {
    setFilters(START_FILTERS);
    setFromDay(null);
    setToDay(null);
  };

  const periodTitleOf = (id: unknown) => {
    const p = periods.find((x) => x.id === id);
    return p?.title ? String(p.title) : '';
  };

  const openVoucher = (expense: Expense) => {
    const html = ExpensePaymentVoucher({
      expense,
      categoryLabel: expenseLabels.get(expense.category_id) ?? '',
      periodTitle: periodTitleOf(expense.imprest_period_id),
      storeName: sellerName,
      currencyLabel,
      currencyPrecision,
    });
    setVoucher({ html, fileName: voucherFileName(expense.expense_number) });
  };

  // The report lists every row the active tab's filters match, read when it is asked for.
  const openReport = async () => {
    const kind = activeKind;
    const store = useCashflowStore.getState();
    setPrinting(true);
    try {
      const rows = await store.fetchMatching(kind, kind === 'income' ? store.incomeQuery : store.expenseQuery);
      const html = CashflowListReport({
        kind,
        rows,
        categories: kind === 'income' ? store.incomeCategories : store.expenseCategories,
        periods,
        filters: {
          dateFrom: filters.from,
          dateTo: filters.to,
          categoryId: filters.categoryId,
          paymentMethod: filters.method,
          paymentStatus: filters.status,
          searchText: filters.search.trim(),
        },
        storeName: sellerName,
        currencyLabel,
        currencyPrecision,
      });
      setReport({ html, fileName: reportFileName(kind) });
    } catch (error) {
      showFailure(error, 'خطا در تهیه گزارش');
    } finally {
      setPrinting(false);
    }
  };

  const openUnpaid = (open: boolean) => {
    if (!open) return;
    setUnpaid((u) => ({ rows: u.rows, error: null }));
    useCashflowStore
      .getState()
      .fetchPendingExpenses()
      .then((rows) => setUnpaid({ rows, error: null }))
      .catch((error) => setUnpaid({ rows: null, error: errorText(error, 'خطا در بارگذاری') }));
  };

  // The store's change has read the pages again already.
  const onFormSuccess = async (result?: FormSuccess) => {
    // The saved record's files were moved to it: its count is new too.
    loadCounts();
    if (!result) return;
    let expense: Expense | null;
    try {
      expense = await useCashflowStore.getState().fetchRecord('expense', result.id);
    } catch {
      return; // the voucher can still be printed from its row
    }
    if (!expense) return;
    modal.confirm({
      title: 'سند پرداخت چاپ شود؟',
      content: 'برای گرفتن امضای دریافت‌کننده وجه، سند پرداخت در قطع A5 چاپ می‌شود.',
      okText: 'چاپ سند',
      cancelText: 'بعداً',
      onOk: () => openVoucher(expense),
    });
  };

  const exportWorkbook = async (filtered: boolean) => {
    setExporting(true);
    try {
      await saveSpreadsheet(
        async () => {
          const store = useCashflowStore.getState();
          const lists = filtered
            ? await Promise.all([
              store.fetchMatching('expense', store.expenseQuery),
              store.fetchMatching('income', store.incomeQuery),
            ]).then(([expenses, incomes]) => ({ expenses, incomes }))
            : await store.fetchWholeLists();
          return CashflowWorkbook({
            ...lists,
            expenseCategories: store.expenseCategories,
            incomeCategories: store.incomeCategories,
            imprestPeriods: periods,
          });
        },
        cashflowExportName(filtered),
        'فایل Excel ذخیره شد',
        'خطا در خروجی Excel',
      );
    } finally {
      setExporting(false);
    }
  };

  const remove = (kind: CashflowKind, id: number) => {
    const store = useCashflowStore.getState();
    return runAction(() => (kind === 'expense' ? store.deleteExpense(id) : store.deleteIncome(id)), 'حذف شد', 'خطا');
  };

  // The count of this column and of its tooltip is written in plain digits.
  const attachmentCell = (kind: CashflowKind, id: number, number: string) => {
    const n = counts[kind][String(id)] ?? 0;
    return (
      <HoverTooltip title={n > 0 ? `${n} مدرک پیوست — برای مشاهده کلیک کنید` : 'مدرکی پیوست نشده'}>
        <Button
          type="text"
          size="small"
          icon={<PaperClipOutlined />}
          style={{ color: n > 0 ? '#1677ff' : '#bfbfbf' }}
          onClick={() => setAttachments({ entityType: kind, entityId: id, title: `${kind === 'expense' ? 'مدارک هزینه ' : 'مدارک شارژ '}${number || id}` })}
        >
          {n > 0 ? n : null}
        </Button>
      </HoverTooltip>
    );
  };

  const statusTag = (kind: CashflowKind, code: string) => {
    const done = kind === 'expense' ? 'paid' : 'received';
    const color = code === done ? 'green' : code === 'pending' ? 'orange' : 'default';
    return <Tag color={color}>{kind === 'expense' ? expenseStatusLabel(code) : incomeStatusLabel(code)}</Tag>;
  };

  // The columns of both tables, read through the kind's own field names; an expense also offers its
  // payment voucher.
  function recordColumns<T extends CashflowRecord>(kind: CashflowKind): ColumnsType<T> {
    const income = kind === 'income';
    const labels = income ? incomeLabels : expenseLabels;
    return [
      { title: 'شماره', dataIndex: income ? 'income_number' : 'expense_number', width: 110, render: (n) => <RecordNumber>{n}</RecordNumber> },
      { title: 'تاریخ', dataIndex: income ? 'income_date' : 'expense_date', width: 100, render: (d) => formatJalaliDate(d) },
      { title: 'سرفصل', key: 'category', render: (_, r) => labels.get(r.category_id) ?? r.category_name ?? '' },
      { title: 'مبلغ', dataIndex: 'total_amount', align: 'center', render: (v) => formatMoney(v, money) },
      { title: 'روش', dataIndex: 'payment_method', width: 90, render: (m) => paymentMethodLabel(m) },
      { title: 'وضعیت', dataIndex: 'payment_status', width: 120, render: (code) => statusTag(kind, code) },
      { title: income ? 'مشتری' : 'تأمین‌کننده', dataIndex: income ? 'customer_name' : 'supplier_name', ellipsis: true, render: (n) => n || '—' },
      { title: 'مدرک', key: 'attachments', width: 80, align: 'center', render: (_, r) => attachmentCell(kind, r.id, sideOf(r).number) },
      {
        title: 'عملیات',
        key: 'actions',
        width: income ? 100 : 140,
        align: 'center',
        render: (_, r) => (
          <Space size={2}>
            {income || isIncome(r) ? null : (
              <PastelIconButton variant="blue" icon={<PrinterOutlined />} title="چاپ سند پرداخت (A5)" onClick={() => rowActions.current.openVoucher(r)} />
            )}
            <PastelIconButton variant="edit" icon={<EditOutlined />} title="ویرایش" onClick={() => setForm({ kind, id: r.id })} />
            <Popconfirm
              title={income ? 'این شارژ تنخواه حذف شود؟' : 'این هزینه حذف شود؟'}
              okText="حذف"
              cancelText="انصراف"
              onConfirm={() => rowActions.current.remove(kind, r.id)}
            >
              <PastelIconButton variant="delete" icon={<DeleteOutlined />} title="حذف" />
            </Popconfirm>
          </Space>
        ),
      },
    ];
  }

  // The rows' actions reach the screen's latest state through this, so that the columns, and with
  // them every drawn row, are made again only when what the cells show changes, not at every redraw
  // of the screen (the start-up answers alone redraw it several times).
  const rowActions = useRef({ openVoucher, remove });
  rowActions.current = { openVoucher, remove };
  const expenseColumns = useMemo(
    () => recordColumns<Expense>('expense'),
    [expenseLabels, counts, currencyLabel, currencyPrecision],
  );
  const incomeColumns = useMemo(
    () => recordColumns<Income>('income'),
    [incomeLabels, counts, currencyLabel, currencyPrecision],
  );

  // The active list tab: its table's rows scroll in the table's `.ant-table-content`.
  const listBox = useRef<HTMLDivElement>(null);
  // The table shows the page the store holds; the pager turns the query's page, and shows the new
  // page from its first row, as the table kit does for a box of its own.
  const paginationOf = (kind: CashflowKind) => {
    const query = kind === 'expense' ? expenseQuery : incomeQuery;
    const pageSize = query.limit ?? FIRST_PAGE.limit ?? 20;
    return {
      current: Math.floor((query.offset ?? 0) / pageSize) + 1,
      pageSize,
      total: (kind === 'expense' ? expensePage : incomePage).total,
      showSizeChanger: true,
      pageSizeOptions: PAGE_SIZES,
      onChange: (page: number, size: number) => {
        const rowsBox = listBox.current?.querySelector('.ant-table-content');
        if (rowsBox) rowsBox.scrollTop = 0;
        turnPage(kind, page, size);
      },
    };
  };

  const balanceColor = totalBalance < 0 ? '#ff4d4f' : '#52c41a';
  const balanceBackground = totalBalance < 0 ? (dark ? '#2e1010' : '#fff1f0') : dark ? '#1a2e1a' : '#f0fdf4';

  const accountsList = (
    <div style={{ maxHeight: 300, overflowY: 'auto', minWidth: 220 }}>
      {accounts.length === 0 ? (
        <Typography.Text type="secondary">حسابی تعریف نشده</Typography.Text>
      ) : (
        accounts.map((a) => (
          <div key={a.id} style={{ display: 'flex', justifyContent: 'space-between', gap: 16, padding: '3px 0' }}>
            <span>{a.name || '—'}</span>
            <span style={{ color: Number(a.balance) < 0 ? '#ff4d4f' : '#52c41a' }}>{formatMoney(a.balance, money)}</span>
          </div>
        ))
      )}
    </div>
  );

  // Thousands of lines in a long book: made again only when the unpaid expenses or the money
  // options (their two settings) change.
  const unpaidList = useMemo(() => (
    <div style={{ maxHeight: 300, overflowY: 'auto', minWidth: 280 }}>
      {unpaid.error !== null ? (
        <Typography.Text type="danger">{unpaid.error}</Typography.Text>
      ) : unpaid.rows === null ? (
        <Spin size="small" />
      ) : unpaid.rows.length === 0 ? (
        <Typography.Text type="secondary">موردی یافت نشد</Typography.Text>
      ) : (
        unpaid.rows.map((e) => (
          <div key={e.id} style={{ display: 'flex', justifyContent: 'space-between', gap: 16, padding: '4px 0' }}>
            <div>
              <div>
                #{e.expense_number || '—'} — <strong>{e.supplier_name || '—'}</strong>
              </div>
              <Typography.Text type="secondary" style={{ fontSize: 12 }}>
                {e.category_name} • {formatJalaliDate(e.expense_date)}
              </Typography.Text>
            </div>
            <span style={{ color: '#faad14', whiteSpace: 'nowrap' }}>{formatMoney(e.total_amount, money)}</span>
          </div>
        ))
      )}
    </div>
  ), [unpaid, currencyLabel, currencyPrecision]);

  // A bound of the date filter: the picked day is kept for the picker and filters as its Gregorian day.
  const dayPicker = (value: DateEntry, keep: (d: DateEntry) => void, bound: 'from' | 'to', placeholder: string) => (
    <RestingDatePicker
      value={value}
      placeholder={placeholder}
      style={{ width: 120 }}
      onChange={(d) => {
        keep(d ?? null);
        patch({ [bound]: dayOf(d ?? null) });
      }}
    />
  );

  const filterBar = (
    <Space wrap size={8} style={{ marginBottom: 8 }}>
      <SearchBox value={filters.search} onSearch={(search) => patch({ search })} />
      <RestingSelect
        value={filters.categoryId}
        onChange={(v) => patch({ categoryId: v })}
        options={categoryChoices as never}
        style={{ width: 200 }}
        aria-label="category-filter"
      />
      <RestingSelect value={filters.method} onChange={(v) => patch({ method: v })} options={METHOD_FILTER_CHOICES} style={{ width: 140 }} />
      <RestingSelect value={filters.status} onChange={(v) => patch({ status: v })} options={STATUS_FILTER_CHOICES[activeKind]} style={{ width: 160 }} />
      {dayPicker(fromDay, setFromDay, 'from', 'از تاریخ')}
      {dayPicker(toDay, setToDay, 'to', 'تا تاریخ')}
      <Button icon={<PrinterOutlined />} loading={printing} onClick={() => void openReport()}>چاپ گزارش</Button>
      {filtersDiffer(filters) && <Button onClick={clearFilters}>پاک کردن فیلترها</Button>}
    </Space>
  );

  // One tab: the filter bar over the table of the rows it shows, a page at a time. The table is one
  // plain table: its width, its scrolling box and its header row kept in view are the style sheet's
  // (cashflow.css), so the kit measures none of them. The empty text is kept in the box's view when
  // the box scrolls sideways.
  const recordTab = <T extends CashflowRecord>(kind: CashflowKind, rows: T[], emptyText: string) => (
    <div ref={listBox} className="cashflow-list">
      {filterBar}
      <Table<T>
        className="cashflow-list-table"
        rowKey="id"
        size="small"
        loading={{ spinning: reading[kind], delay: rows.length ? SPINNER_DELAY_MS : 0 }}
        dataSource={rows}
        columns={(kind === 'expense' ? expenseColumns : incomeColumns) as ColumnsType<T>}
        pagination={paginationOf(kind)}
        locale={{ emptyText: <div className="ant-table-expanded-row-fixed cashflow-list-empty">{emptyText}</div> }}
      />
    </div>
  );

  const toolbar = (
    <Space wrap size={6}>
      <Button type="primary" icon={<PlusOutlined />} onClick={() => setForm({ kind: 'expense', id: null })}>هزینه جدید</Button>
      <Button icon={<PlusOutlined />} onClick={() => setForm({ kind: 'income', id: null })}>شارژ تنخواه</Button>
      {tab !== 'imprest' && <Button onClick={() => setManagerOpen(true)}>مدیریت سرفصل‌ها</Button>}
      <Dropdown.Button
        loading={exporting}
        onClick={() => void exportWorkbook(false)}
        menu={{
          items: [
            { key: 'all', label: 'همهٔ تراکنش‌ها' },
            { key: 'filtered', label: 'فقط نتایج فیلترشده' },
          ],
          onClick: ({ key }) => void exportWorkbook(key === 'filtered'),
        }}
      >
        <FileExcelOutlined /> خروجی اکسل
      </Dropdown.Button>
      <HelpLink topic="kavandpro-cashflow" label="راهنمای هزینه و درآمد" iconOnly />
    </Space>
  );

  const tabs = [
    {
      key: 'expenses',
      label: `هزینه‌ها (${toPersianDigits(expensePage.total)})`,
      children: tab === 'expenses' && recordTab('expense', expensePage.rows, 'هزینه‌ای ثبت نشده'),
    },
    {
      key: 'incomes',
      label: `شارژ تنخواه (${toPersianDigits(incomePage.total)})`,
      children: tab === 'incomes' && recordTab('income', incomePage.rows, 'شارژ تنخواهی ثبت نشده'),
    },
    {
      key: 'imprest',
      label: `دوره‌های تنخواه (${toPersianDigits(periods.length)})`,
      children: tab === 'imprest' && <ImprestPeriodsPanel embedded />,
    },
  ];

  return (
    <div className="cashflow-screen" style={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0 }}>
      {modalHolder}
      <Space size={12} wrap style={{ marginBottom: 8 }}>
        <SummaryCard color={balanceColor} background={balanceBackground}>
          <span data-testid="balance-card">
            موجودی فعلی: {formatMoney(Math.abs(totalBalance), money)}
            {totalBalance < 0 && <small> (منفی)</small>}
          </span>
          <ClickPopover title="مانده حساب‌ها" content={accountsList}>
            <EyeOutlined style={{ cursor: 'pointer' }} />
          </ClickPopover>
        </SummaryCard>
        <SummaryCard color="#faad14" background={dark ? '#332608' : '#fffbe6'}>
          <span data-testid="unpaid-card">پرداخت‌نشده: {formatMoney(pendingTotal.total, money)}</span>
          <ClickPopover title="لیست هزینه‌های پرداخت‌نشده" content={unpaidList} onOpenChange={openUnpaid}>
            <EyeOutlined style={{ cursor: 'pointer' }} />
          </ClickPopover>
        </SummaryCard>
      </Space>
      {/* The tabs' own id, given: without one the kit makes it after the first paint and draws the
          tab bar and the panes again to name them with it. The bar is drawn without the kit's
          measures (PlainTabBar): its three tabs always fit. */}
      <Tabs
        id="cashflow-tabs"
        activeKey={tab}
        onChange={changeTab}
        tabBarExtraContent={toolbar}
        renderTabBar={(bar) => <PlainTabBar {...bar} items={tabs} />}
        style={{ flex: 1, minHeight: 0 }}
        className="cashflow-tabs"
        items={tabs}
      />

      {form && (
        <ExpenseIncomeForm
          open
          kind={form.kind}
          recordId={form.id}
          onClose={() => setForm(null)}
          onSuccess={(result) => void onFormSuccess(result)}
        />
      )}
      {managerDrawn && <CategoryManager open={managerOpen} kind={activeKind} onClose={() => setManagerOpen(false)} />}
      {attachmentsDrawn && (
        <Modal
          open={!!attachments}
          width={620}
          footer={null}
          destroyOnHidden
          title={attachments?.title || 'مدارک پیوست'}
          onCancel={() => {
            setAttachments(null);
            loadCounts();
          }}
        >
          {attachments && <AttachmentsPanel entityType={attachments.entityType} entityId={attachments.entityId} />}
        </Modal>
      )}
      {voucherDrawn && (
        <PrintPreviewModal open={!!voucher} html={voucher?.html} title="سند پرداخت وجه" fileName={voucher?.fileName} onClose={() => setVoucher(null)} />
      )}
      {reportDrawn && (
        <PrintPreviewModal open={!!report} html={report?.html} title="گزارش چاپی" fileName={report?.fileName} paginate onClose={() => setReport(null)} />
      )}
    </div>
  );
}
