// The contact list: search and tag filter, one row per contact with its tags, main phone and three
// money figures, their sums over every match in a fixed row, paging with the size kept, and the
// windows that add, edit and import contacts. The book answers one page at a time (the contacts
// store's listQuery and listPage): the search, the tag filter, the orders and the sums all run
// there, so the screen draws a page whatever the book holds.

import { memo, useEffect, useMemo, useRef, useState, type ComponentType, type RefObject } from 'react';
import { useNavigate } from 'react-router-dom';
import { Button, Card, Input, Popconfirm, Select, Space, Table, Tag, Tooltip, theme, message } from 'antd';
import type { ColumnsType, SortOrder } from 'antd/es/table/interface';
import { DeleteOutlined, EditOutlined, PlusOutlined, ProfileOutlined, SearchOutlined, WalletOutlined } from '@ant-design/icons';
import { HelpLink } from '../kit/HelpLink';
import { HoverTooltip } from '../kit/HoverTooltip';
import { errorText } from '../kit/commandClient';
import { formatMoney, toPersianDigits } from '../kit/persian';
import { useMoneyFormat } from '../settings/useMoneyFormat';
import { useTableScrollHeight } from '../kit/useTableScrollHeight';
import { useTagsStore } from '../tags/tagsStore';
import type { ContactPageRow, ContactQuery } from '../contract/commands';
import { useContactsStore, type ContactSort } from './contactsStore';
import {
  DEFAULT_PAGE_SIZE, contactTagNames, displayedPhone, moneyFiguresOf, readPageSize, storePageSize, tagFilterOptions,
} from './contactList';
import { ContactFormDialog } from './ContactFormDialog';
import { ContactImport } from './ContactImport';
import { ContactForm } from './ContactForm';

const TAG_COLORS = ['blue', 'green', 'purple', 'gold', 'cyan', 'magenta', 'volcano', 'geekblue'];
const DEBT_COLOR = '#cf1322';
const CREDIT_COLOR = '#08979c';
const PAYMENT_COLOR = '#d46b08';

// The columns fit the screen's area from a window of 1024 pixels up: the name takes what the others
// leave, long tag names are cut with an ellipsis (the whole name in the chip's tooltip), the row
// number shows only in a wide window, and only an area narrower than all that scrolls sideways,
// with the actions kept in view.
const ROW_NUMBER_WIDTH = 44;
const TAGS_WIDTH = 120;
const PHONE_WIDTH = 118;
const MONEY_WIDTH = 112;
// The payment's heading is the longest: wide enough for "پرداخت به طرف‌حساب" on one line beside
// its sorter, with the currency on a second.
const PAYMENT_WIDTH = 148;
const ACTIONS_WIDTH = 118;
const NAME_MIN_WIDTH = 100;
const tableMinWidth = (rowNumbers: boolean) =>
  (rowNumbers ? ROW_NUMBER_WIDTH : 0) + NAME_MIN_WIDTH + TAGS_WIDTH + PHONE_WIDTH + 2 * MONEY_WIDTH + PAYMENT_WIDTH + ACTIONS_WIDTH;
const TAG_CHIP_STYLE = {
  marginInlineEnd: 0, maxWidth: '100%', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap',
} as const;

// What the name gets beyond its least width before the row number is shown.
const WIDE_AREA_SPARE = 150;

// The element's width as it changes; 0 until it is laid out.
function useWidthOf(ref: RefObject<HTMLElement | null>): number {
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(Math.round(element.clientWidth)));
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return width;
}

const storage = () => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
};

// The dialog's subject: a new contact (id null) or the one to edit.
type Editing = { id: number | null } | null;

// The pause after the last key before the book is asked.
export const SEARCH_PAUSE_MS = 200;

// Asks the store for a page of the list; a failed reading shows its text and the page stays.
const askPage = (query: ContactQuery) =>
  useContactsStore.getState().setListQuery(query).catch((error) => message.error(errorText(error)));
const readPageAgain = () => useContactsStore.getState().readListPage().catch((error) => message.error(errorText(error)));

// The search box keeps its text to itself, so a key typed draws the box alone, not the table; the
// book is asked once typing pauses.
function ContactSearch() {
  const [search, setSearch] = useState('');
  useEffect(() => {
    const current = useContactsStore.getState().listQuery;
    if (search === (current.search ?? '')) return undefined;
    const timer = setTimeout(
      () => void askPage({ ...useContactsStore.getState().listQuery, search: search || null, offset: 0 }),
      search === '' ? 0 : SEARCH_PAUSE_MS,
    );
    return () => clearTimeout(timer);
  }, [search]);
  return (
    <Input
      placeholder="جستجو"
      prefix={<SearchOutlined />}
      allowClear
      value={search}
      onChange={(e) => setSearch(e.target.value)}
      style={{ width: 260 }}
      data-contact-search
    />
  );
}

// A figure above zero in its colour, else a dash in the muted colour of secondary text.
function moneyCell(amount: number, color: string, precision: number, muted: string) {
  return amount > 0 ? (
    <span style={{ color }}>{formatMoney(amount, { currencyLabel: '', precision })}</span>
  ) : (
    <span style={{ color: muted }}>—</span>
  );
}

// What a row's action buttons do; the screen keeps it current, so the rows need not be drawn again
// when the screen is.
interface RowActions {
  pay: (contact: ContactPageRow) => void;
  edit: (id: number) => void;
  ledger: (id: number) => void;
  remove: (id: number) => void;
}

// The delete button, whose confirmation is made the first time it is clicked and opens at once: a
// page of a hundred rows would otherwise build a hundred confirmation popups (and their tooltips)
// before it is drawn. From then on the confirmation and its tooltip are antd's own.
function DeleteWithConfirm({ onConfirm }: { onConfirm: () => void }) {
  const [open, setOpen] = useState<boolean | null>(null);
  const button = (onClick?: () => void) => (
    <Button type="text" size="small" danger icon={<DeleteOutlined />} aria-label="حذف" onClick={onClick} />
  );
  if (open === null) return <HoverTooltip title="حذف">{button(() => setOpen(true))}</HoverTooltip>;
  return (
    <Popconfirm
      open={open}
      onOpenChange={setOpen}
      title="آیا از حذف این شخص اطمینان دارید؟"
      description="این عملیات قابل بازگشت نیست"
      okText="بله"
      cancelText="خیر"
      onConfirm={onConfirm}
    >
      <Tooltip title="حذف">{button()}</Tooltip>
    </Popconfirm>
  );
}

// A row's actions; their tooltips are made when first pointed at.
const ContactActions = memo(function ContactActions({ contact, actions }: { contact: ContactPageRow; actions: { readonly current: RowActions } }) {
  const id = contact.id;
  return (
    <Space size={2}>
      <HoverTooltip title="پرداخت به طرف‌حساب">
        <Button type="text" size="small" icon={<WalletOutlined style={{ color: PAYMENT_COLOR }} />} aria-label="پرداخت به طرف‌حساب" onClick={() => actions.current.pay(contact)} />
      </HoverTooltip>
      <HoverTooltip title="حساب و تراکنش‌ها">
        <Button type="text" size="small" icon={<ProfileOutlined />} aria-label="حساب و تراکنش‌ها" onClick={() => actions.current.ledger(id)} />
      </HoverTooltip>
      <HoverTooltip title="ویرایش">
        <Button type="text" size="small" icon={<EditOutlined />} aria-label="ویرایش" onClick={() => actions.current.edit(id)} />
      </HoverTooltip>
      <DeleteWithConfirm onConfirm={() => actions.current.remove(id)} />
    </Space>
  );
});

// The dialog that pays a contact, open while `contact` is set. It is the contact ledger's wizard,
// handed in by the frame: the ledger's screens read the contacts, so the contacts do not import them.
export interface ContactPaymentProps {
  contact: ContactPageRow | null;
  onClose: () => void;
  onPaid: () => void;
}

export function ContactsPage({ PaymentDialog }: { PaymentDialog: ComponentType<ContactPaymentProps> }) {
  const navigate = useNavigate();
  const contacts = useContactsStore((s) => s.contacts);
  const loading = useContactsStore((s) => s.loading);
  const query = useContactsStore((s) => s.listQuery);
  const page = useContactsStore((s) => s.listPage);
  const reading = useContactsStore((s) => s.listReading);
  const storeTags = useTagsStore((s) => s.tags);
  const moneyFormat = useMoneyFormat();
  const { currencyLabel, precision } = moneyFormat;
  const [editing, setEditing] = useState<Editing>(null);
  const [paying, setPaying] = useState<ContactPageRow | null>(null);

  // Each opening starts from the first page in the stored page size, with no search, tag or order.
  useEffect(() => {
    void askPage({ offset: 0, limit: readPageSize(storage()) });
    useTagsStore.getState().fetchTags().catch(() => {
      // the filter then offers the tags found on the contacts
    });
  }, []);

  // The whole list read again (after a change made here, an import, or a change by another user):
  // the page is read again too.
  const openedWith = useRef(contacts);
  useEffect(() => {
    if (contacts !== openedWith.current) void readPageAgain();
  }, [contacts]);

  const rows = page.rows;
  const totals = page.totals;
  const filterOptions = useMemo(() => tagFilterOptions(storeTags, contacts), [storeTags, contacts]);
  const { ref: tableBox, height } = useTableScrollHeight<HTMLDivElement>(0, rows.length);
  const areaWidth = useWidthOf(tableBox);
  // An area not measured yet (0) counts as wide.
  const rowNumbers = areaWidth === 0 || areaWidth >= tableMinWidth(true) + WIDE_AREA_SPARE;
  const limit = query.limit ?? DEFAULT_PAGE_SIZE;
  // The columns before the money ones: the row number (in a wide window), name, tags and phone.
  const firstMoney = rowNumbers ? 4 : 3;
  const { token } = theme.useToken();
  const muted = token.colorTextSecondary;

  const remove = async (id: number) => {
    try {
      await useContactsStore.getState().deleteContact(id);
      message.success('شخص با موفقیت حذف شد');
    } catch (error) {
      message.error(errorText(error));
    }
  };
  const rowActions = useRef<RowActions>({ pay: () => {}, edit: () => {}, ledger: () => {}, remove: () => {} });
  rowActions.current = {
    pay: setPaying,
    edit: (id) => setEditing({ id }),
    ledger: (id) => navigate(`/contacts/${id}/ledger`),
    remove: (id) => void remove(id),
  };

  const money = (amount: number, color: string) => moneyCell(amount, color, precision, muted);

  // The columns change only with what they show, so a drawing of the screen (a spinner turned on or
  // off, a dialog opened) does not draw every row again.
  const sortKey = query.sort ?? null;
  const descending = !!query.descending;
  const columns = useMemo((): ColumnsType<ContactPageRow> => {
    const sortOrder = (key: ContactSort): SortOrder => (sortKey === key ? (descending ? 'descend' : 'ascend') : null);
    const dash = <span style={{ color: muted }}>—</span>;
    const figure = (amount: number, color: string) => moneyCell(amount, color, precision, muted);
    const figures = (c: ContactPageRow) => moneyFiguresOf(c.summary);
    const rowNumberColumn: ColumnsType<ContactPageRow> = [
      {
        title: 'ردیف',
        key: 'row',
        width: ROW_NUMBER_WIDTH,
        align: 'center',
        render: (_v, _c, index) => <span style={{ color: muted }}>{toPersianDigits(index + 1)}</span>,
      },
    ];
    return [
      ...(rowNumbers ? rowNumberColumn : []),
      {
        title: 'نام',
        dataIndex: 'name',
        key: 'name',
        sorter: true,
        sortOrder: sortOrder('name'),
        render: (name: string) => <strong>{name}</strong>,
      },
      {
        title: 'برچسب‌ها',
        key: 'tags',
        width: TAGS_WIDTH,
        render: (_v, c) => {
          const names = contactTagNames(c);
          if (names.length === 0) return dash;
          return (
            <div style={{ display: 'flex', flexWrap: 'wrap', gap: 2, minWidth: 0 }}>
              {names.map((n, i) => (
                <Tag key={n} color={TAG_COLORS[i % TAG_COLORS.length]} title={n} style={TAG_CHIP_STYLE}>
                  {n}
                </Tag>
              ))}
            </div>
          );
        },
      },
      {
        title: 'تلفن / نمابر',
        key: 'phone',
        width: PHONE_WIDTH,
        align: 'center',
        sorter: true,
        sortOrder: sortOrder('phone'),
        render: (_v, c) => {
          const phone = displayedPhone(c);
          return phone ? <span dir="ltr">{phone}</span> : dash;
        },
      },
      {
        title: <span style={{ color: DEBT_COLOR }}>{`بدهی (${currencyLabel})`}</span>,
        key: 'debt',
        width: MONEY_WIDTH,
        sorter: true,
        sortOrder: sortOrder('debt'),
        render: (_v, c) => figure(figures(c).debt, DEBT_COLOR),
      },
      {
        title: <span style={{ color: CREDIT_COLOR }}>{`طلب (${currencyLabel})`}</span>,
        key: 'credit',
        width: MONEY_WIDTH,
        sorter: true,
        sortOrder: sortOrder('credit'),
        render: (_v, c) => figure(figures(c).credit, CREDIT_COLOR),
      },
      {
        title: <span style={{ color: PAYMENT_COLOR }}>{`پرداخت به طرف‌حساب (${currencyLabel})`}</span>,
        key: 'payment',
        width: PAYMENT_WIDTH,
        sorter: true,
        sortOrder: sortOrder('payment'),
        render: (_v, c) => figure(figures(c).payment, PAYMENT_COLOR),
      },
      {
        title: 'عملیات',
        key: 'actions',
        fixed: 'right',
        width: ACTIONS_WIDTH,
        render: (_v, c) => <ContactActions contact={c} actions={rowActions} />,
      },
    ];
  }, [rowNumbers, sortKey, descending, currencyLabel, precision, muted]);

  const count = toPersianDigits(page.total);
  return (
    <div data-screen="contacts" style={{ padding: 16, height: '100%', display: 'flex', flexDirection: 'column', minHeight: 0 }}>
      <Card style={{ flex: 1, minHeight: 0 }} styles={{ body: { height: '100%', display: 'flex', flexDirection: 'column' } }}>
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8, alignItems: 'center', marginBottom: 12 }}>
          <ContactSearch />
          <Select
            mode="multiple"
            allowClear
            placeholder="فیلتر برچسب"
            value={query.tags ?? []}
            onChange={(chosen: string[]) =>
              void askPage({ ...useContactsStore.getState().listQuery, tags: chosen.length > 0 ? chosen : null, offset: 0 })
            }
            options={filterOptions.map((n) => ({ value: n, label: n }))}
            style={{ minWidth: 180 }}
            data-tag-filter
          />
          <Space style={{ marginInlineStart: 'auto' }}>
            <ContactImport />
            <Button type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ id: null })}>
              شخص جدید
            </Button>
            <HelpLink iconOnly label="راهنمای اشخاص" topic="kavandpro-contacts" />
          </Space>
        </div>
        <div ref={tableBox} style={{ flex: 1, minHeight: 0 }}>
          <Table<ContactPageRow>
            rowKey="id"
            dataSource={rows}
            columns={columns}
            loading={loading || reading}
            size="small"
            showSorterTooltip={{ title: 'مرتب‌سازی' }}
            tableLayout="fixed"
            scroll={{ x: tableMinWidth(rowNumbers), y: height }}
            onChange={(pagination, _filters, sorter, extra) => {
              const current = useContactsStore.getState().listQuery;
              if (extra.action === 'sort') {
                const chosen = Array.isArray(sorter) ? sorter[0] : sorter;
                const on = !!chosen?.order;
                void askPage({
                  ...current,
                  sort: on ? (chosen.columnKey as ContactSort) : null,
                  descending: on && chosen.order === 'descend',
                  offset: 0,
                });
              } else if (extra.action === 'paginate') {
                const size = pagination.pageSize ?? limit;
                if (size !== current.limit) storePageSize(storage(), size);
                const first = size !== current.limit ? 0 : ((pagination.current ?? 1) - 1) * size;
                void askPage({ ...current, offset: first, limit: size });
              }
            }}
            pagination={{
              current: Math.floor((query.offset ?? 0) / limit) + 1,
              pageSize: limit,
              total: page.total,
              showSizeChanger: true,
              pageSizeOptions: [20, 50, 100, 200],
              showTotal: () => (
                <span data-contact-count>
                  تعداد طرف‌حساب‌ها: <strong>{count}</strong> — {`مجموع ${count} رکورد`}
                </span>
              ),
            }}
            summary={() => (
              <Table.Summary fixed>
                <Table.Summary.Row data-contact-totals>
                  <Table.Summary.Cell index={0} colSpan={firstMoney} align="center">
                    <strong>جمع کل</strong>
                  </Table.Summary.Cell>
                  <Table.Summary.Cell index={firstMoney}>{money(totals.debt, DEBT_COLOR)}</Table.Summary.Cell>
                  <Table.Summary.Cell index={firstMoney + 1}>{money(totals.credit, CREDIT_COLOR)}</Table.Summary.Cell>
                  <Table.Summary.Cell index={firstMoney + 2}>{money(totals.payment, PAYMENT_COLOR)}</Table.Summary.Cell>
                  <Table.Summary.Cell index={firstMoney + 3} />
                </Table.Summary.Row>
              </Table.Summary>
            )}
          />
        </div>
      </Card>
      <ContactFormDialog
        open={editing !== null}
        contactId={editing?.id ?? null}
        onClose={() => setEditing(null)}
        onSaved={() => {
          setEditing(null);
          // The page follows the list read again.
          useContactsStore.getState().fetchContacts().catch(() => {});
        }}
      />
      <PaymentDialog contact={paying} onClose={() => setPaying(null)} onPaid={() => void readPageAgain()} />
    </div>
  );
}

export function ContactFormPage() {
  return <ContactForm />;
}
