// The CRM screen: every contact with its debt and credit in a sidebar; for the chosen contact its
// interactions and its SMS history with a box to text it; every follow-up task; and the counts of
// open and overdue tasks and of due and upcoming contact reminders, with one warning per visit when
// reminders are due. The lists load when the screen opens and after each change made here; nothing
// refreshes on a timer. CRM is kept on the server PC's own page: a page working against a LAN server
// (client mode) says so instead, since the server serves none of the CRM and SMS commands.

import { useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import {
  Badge, Button, Card, Empty, Form, Input, Popconfirm, Space, Table, Tabs, Tag, Typography, message, notification,
  type InputRef,
} from 'antd';
import {
  CheckCircleFilled, ClockCircleOutlined, DeleteOutlined, EditOutlined, MessageOutlined, PhoneOutlined, PlusOutlined,
  ScheduleOutlined, TeamOutlined,
} from '@ant-design/icons';
import { HelpLink } from '../kit/HelpLink';
import { onServerPcOnly } from '../kit/commandClient';
import { ServerPcOnly } from '../kit/ServerPcOnly';
import { formatJalaliDate } from '../kit/dates';
import { normalizePhone, toPersianDigits } from '../kit/persian';
import { useMoneyFormat } from '../settings/useMoneyFormat';
import { useTableScrollHeight } from '../kit/useTableScrollHeight';
import { useSettingsStore } from '../settings/settingsStore';
import { useContactsStore } from '../contacts/contactsStore';
import { useSmsStore } from '../sms/smsStore';
import { formatBookTime } from '../sms/smsLabels';
import type { CrmInteraction, CrmInteractionInput, CrmTask, CrmTaskInput, SmsLogEntry } from '../contract/commands';
import { useCrmStore } from './crmStore';
import {
  arrowMovesSelection, interactionTypeLook, movedSelection, reminderWarning, shownContacts, splitReminders,
  taskCounts, taskStatusLook, todayText, type ContactBalances, type ContactFilter,
} from './crmFigures';
import { CrmSidebar } from './CrmSidebar';
import { CrmSummaryCards } from './CrmSummaryCards';
import { InteractionDialog, TaskDialog, interactionTypeIcon } from './CrmDialogs';

type Tab = 'interactions' | 'tasks' | 'sms';

const DATE_TIME = 'jYYYY/jMM/jDD HH:mm';
const PAGINATION = { defaultPageSize: 20, showSizeChanger: true } as const;
const ignore = () => {};

export function CrmScreen() {
  return onServerPcOnly('get_crm_tasks') ? (
    <div className="list-page" data-crm-screen>
      <ServerPcOnly what="ارتباط با مشتریان (CRM)" />
    </div>
  ) : (
    <CrmWorkspace />
  );
}

function CrmWorkspace() {
  const navigate = useNavigate();
  const dark = useSettingsStore((s) => s.theme) === 'dark';
  const money = useMoneyFormat();
  const contacts = useContactsStore((s) => s.contacts);
  const interactions = useCrmStore((s) => s.interactions);
  const interactionsLoading = useCrmStore((s) => s.interactionsLoading);
  const tasks = useCrmStore((s) => s.tasks);
  const tasksLoading = useCrmStore((s) => s.tasksLoading);
  const reminders = useCrmStore((s) => s.interactionReminders);
  const smsLog = useSmsStore((s) => s.contactSmsLog);
  const smsLogLoading = useSmsStore((s) => s.contactSmsLogLoading);
  const sending = useSmsStore((s) => s.sending);
  const sendResult = useSmsStore((s) => s.sendResult);

  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<ContactFilter>('all');
  const [balances, setBalances] = useState<ContactBalances>({});
  const [tab, setTab] = useState<Tab>('interactions');
  const [interactionDialog, setInteractionDialog] = useState<{ open: boolean; editing: CrmInteraction | null }>({ open: false, editing: null });
  const [taskDialog, setTaskDialog] = useState<{ open: boolean; editing: CrmTask | null }>({ open: false, editing: null });
  const [smsForm] = Form.useForm<{ message: string }>();
  const warned = useRef(false);
  const searchRef = useRef<InputRef>(null);

  const today = todayText();
  const shown = useMemo(() => shownContacts(contacts, search, filter, balances), [contacts, search, filter, balances]);
  const { due, upcoming } = useMemo(() => splitReminders(reminders, today), [reminders, today]);
  const counts = useMemo(() => taskCounts(tasks, today), [tasks, today]);
  const selected = contacts.find((c) => c.id === selectedId) ?? null;
  const { ref: tableBox, height: tableHeight } = useTableScrollHeight<HTMLDivElement>(0, `${tab}:${selectedId}`);

  useEffect(() => {
    useContactsStore.getState().fetchContacts().catch(ignore);
    const crm = useCrmStore.getState();
    crm.fetchTasks().catch(ignore);
    crm.fetchInteractionReminders().catch(ignore);
    useContactsStore.getState().getContactSummaries().then(setBalances, ignore);
  }, []);

  useEffect(() => {
    if (selectedId === null) return;
    useCrmStore.getState().fetchInteractions(selectedId).catch(ignore);
    useSmsStore.getState().fetchContactSmsLog(selectedId, 50).catch(ignore);
  }, [selectedId]);

  useEffect(() => {
    if (warned.current || due.length === 0) return;
    warned.current = true;
    const { title, lines, more } = reminderWarning(due);
    notification.warning({
      message: title,
      placement: 'topLeft',
      duration: 6,
      description: (
        <div data-reminder-warning>
          {lines.map((line, i) => <div key={i}>{line}</div>)}
          {more > 0 && (
            <Typography.Text type="secondary" style={{ fontSize: 12 }}>
              و {toPersianDigits(more)} مورد دیگر...
            </Typography.Text>
          )}
        </div>
      ),
    });
  }, [due]);

  // Arrow keys move the selection through the shown list from anywhere on the screen, except where
  // they already mean something (see arrowMovesSelection).
  const shownIds = useRef<number[]>([]);
  shownIds.current = shown.map((c) => c.id);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
      if (!arrowMovesSelection(event.target, searchRef.current?.input ?? null)) return;
      event.preventDefault();
      // The sidebar scrolls the new selection into view.
      setSelectedId((current) => movedSelection(shownIds.current, current, event.key as 'ArrowDown' | 'ArrowUp'));
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  useEffect(() => {
    if (!sendResult) return;
    if (sendResult.success) {
      message.success(sendResult.message);
      if (selectedId !== null) useSmsStore.getState().fetchContactSmsLog(selectedId, 50).catch(ignore);
    } else {
      message.error(sendResult.message);
    }
    useSmsStore.getState().clearSendResult();
    smsForm.resetFields();
  }, [sendResult, selectedId, smsForm]);

  const dismissReminder = async (id: number) => {
    try {
      await useCrmStore.getState().dismissInteractionReminder(id);
      message.success('یادآوری غیرفعال شد');
    } catch {
      message.error('خطا');
    }
  };

  const saveInteraction = async (input: CrmInteractionInput) => {
    const store = useCrmStore.getState();
    const editing = interactionDialog.editing;
    if (editing) {
      await store.updateInteraction(editing.id, input);
      message.success('تعامل به‌روزرسانی شد');
    } else {
      await store.addInteraction(input);
      message.success('تعامل ثبت شد');
    }
    setInteractionDialog({ open: false, editing: null });
    store.fetchInteractionReminders().catch(ignore);
  };

  const deleteInteraction = async (row: CrmInteraction) => {
    const store = useCrmStore.getState();
    try {
      await store.deleteInteraction(row.id, row.contact_id);
    } catch {
      return;
    }
    message.success('حذف شد');
    store.fetchInteractionReminders().catch(ignore);
  };

  // A new task belongs to the contact chosen in its dialog, which starts as the sidebar's contact.
  const saveTask = async (input: CrmTaskInput) => {
    const store = useCrmStore.getState();
    const editing = taskDialog.editing;
    if (editing) {
      await store.updateTask(editing.id, input);
      message.success('وظیفه به‌روزرسانی شد');
    } else {
      await store.addTask(input);
      message.success('وظیفه ایجاد شد');
    }
    setTaskDialog({ open: false, editing: null });
  };

  const toggleTask = async (task: CrmTask) => {
    const status = task.status === 'done' ? 'pending' : 'done';
    const { id, contact_id, title, description, due_date } = task;
    try {
      await useCrmStore.getState().updateTask(id, { contact_id, title, description, due_date, status });
    } catch {
      return;
    }
    message.success(status === 'done' ? 'انجام شد' : 'به حالت انتظار برگشت');
  };

  const deleteTask = async (task: CrmTask) => {
    try {
      await useCrmStore.getState().deleteTask(task.id);
    } catch {
      return;
    }
    message.success('حذف شد');
  };

  const sendSms = async () => {
    if (!selected) {
      message.warning('لطفاً ابتدا یک مخاطب انتخاب کنید');
      return;
    }
    let text: string;
    try {
      text = (await smsForm.validateFields()).message;
    } catch {
      return;
    }
    if (!selected.phone_fax) {
      message.error('این مخاطب شماره موبایل ندارد');
      return;
    }
    try {
      await useSmsStore.getState().sendSms({ phones: [selected.phone_fax], message: text, contact_ids: [selected.id] });
    } catch {
      message.error('خطا در ارسال');
    }
  };

  const interactionColumns = [
    {
      title: 'نوع', dataIndex: 'interaction_type', key: 'type', width: 110,
      render: (type: string) => {
        const look = interactionTypeLook(type);
        return <Tag color={look.color} icon={interactionTypeIcon(type)}>{look.label}</Tag>;
      },
    },
    { title: 'عنوان', dataIndex: 'title', key: 'title', render: (t: string | null) => (t ? <strong>{t}</strong> : '—') },
    {
      title: 'توضیحات', dataIndex: 'body', key: 'body', ellipsis: true,
      render: (b: string | null) => b || '—',
    },
    {
      title: 'تاریخ ثبت', dataIndex: 'created_at', key: 'created_at', width: 150,
      render: (d: string) => formatBookTime(d, DATE_TIME),
    },
    {
      title: 'تماس بعدی', key: 'next', width: 190,
      render: (_: unknown, row: CrmInteraction) => {
        if (!row.next_contact_date) return '—';
        const color = row.reminder_enabled ? (row.next_contact_date <= today ? 'red' : 'gold') : undefined;
        return (
          <Space size={4}>
            <Tag color={color} data-next-contact>{formatJalaliDate(row.next_contact_date)}</Tag>
            {row.reminder_enabled && (
              <Popconfirm title="یادآوری غیرفعال شود؟" okText="بله" cancelText="خیر" onConfirm={() => dismissReminder(row.id)}>
                <Typography.Link style={{ fontSize: 12 }}>غیرفعال</Typography.Link>
              </Popconfirm>
            )}
          </Space>
        );
      },
    },
    {
      title: 'عملیات', key: 'actions', width: 110,
      render: (_: unknown, row: CrmInteraction) => (
        <Space size={4}>
          <Button size="small" type="text" icon={<EditOutlined />} aria-label="ویرایش"
            onClick={() => setInteractionDialog({ open: true, editing: row })} />
          <Popconfirm title="حذف؟" okText="بله" cancelText="خیر" onConfirm={() => deleteInteraction(row)}>
            <Button size="small" type="text" danger icon={<DeleteOutlined />} aria-label="حذف" />
          </Popconfirm>
        </Space>
      ),
    },
  ];

  const taskColumns = [
    {
      title: 'عنوان', key: 'title',
      render: (_: unknown, task: CrmTask) => {
        const done = task.status === 'done';
        return (
          <Space size={6}>
            <Button
              size="small"
              type="text"
              aria-label={done ? 'به حالت انتظار' : 'انجام شد'}
              data-task-toggle={task.id}
              onClick={() => toggleTask(task)}
              icon={done ? <CheckCircleFilled style={{ color: '#52c41a' }} /> : <ClockCircleOutlined />}
            />
            <span style={{ fontWeight: done ? undefined : 'bold', textDecoration: done ? 'line-through' : undefined }}>
              {task.title}
            </span>
          </Space>
        );
      },
    },
    { title: 'مخاطب', dataIndex: 'contact_name', key: 'contact', render: (n: string | null) => n || '-' },
    {
      title: 'مهلت', dataIndex: 'due_date', key: 'due', width: 120,
      render: (d: string | null) => (d ? formatJalaliDate(d) || '-' : '-'),
    },
    {
      title: 'وضعیت', dataIndex: 'status', key: 'status', width: 130,
      render: (s: string) => {
        const look = taskStatusLook(s);
        return <Badge status={look.badge} text={look.label} data-task-status={s} />;
      },
    },
    {
      title: 'عملیات', key: 'actions', width: 110,
      render: (_: unknown, task: CrmTask) => (
        <Space size={4}>
          <Button size="small" type="text" icon={<EditOutlined />} aria-label="ویرایش"
            onClick={() => setTaskDialog({ open: true, editing: task })} />
          <Popconfirm title="حذف؟" okText="بله" cancelText="خیر" onConfirm={() => deleteTask(task)}>
            <Button size="small" type="text" danger icon={<DeleteOutlined />} aria-label="حذف" />
          </Popconfirm>
        </Space>
      ),
    },
  ];

  const smsColumns = [
    { title: 'پیام', dataIndex: 'message', key: 'message', ellipsis: true },
    {
      title: 'وضعیت', dataIndex: 'status', key: 'status', width: 110,
      render: (s: string) => (s === 'sent' ? <Tag color="green">ارسال شده</Tag> : <Tag color="red">ناموفق</Tag>),
    },
    {
      title: 'منبع', dataIndex: 'campaign_title', key: 'source', width: 140,
      render: (t: string | null) => (t ? <Tag>{t}</Tag> : 'مستقیم'),
    },
    {
      title: 'تاریخ', dataIndex: 'sent_at', key: 'sent_at', width: 150,
      render: (d: string) => formatBookTime(d, DATE_TIME),
    },
  ];

  const noContact = <Empty description="لطفاً ابتدا یک مخاطب انتخاب کنید" />;
  const scroll = { y: tableHeight };

  const interactionsTab = (
    <>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 8 }}>
        <span>تعاملات با {selected?.name ?? '...'}</span>
        <Button type="primary" icon={<PlusOutlined />} disabled={!selected}
          onClick={() => setInteractionDialog({ open: true, editing: null })}>
          ثبت تعامل
        </Button>
      </div>
      <div ref={tab === 'interactions' ? tableBox : undefined} style={{ flex: 1, minHeight: 0 }}>
        {!selected ? noContact : interactionsLoading || interactions.length > 0 ? (
          <Table<CrmInteraction> rowKey="id" size="small" columns={interactionColumns} dataSource={interactions}
            loading={interactionsLoading} pagination={PAGINATION} scroll={scroll} data-interactions-table />
        ) : (
          <Empty description="تعاملی ثبت نشده" />
        )}
      </div>
    </>
  );

  const tasksTab = (
    <>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 8 }}>
        <span>وظایف و پیگیری‌ها</span>
        <Button type="primary" icon={<PlusOutlined />} onClick={() => setTaskDialog({ open: true, editing: null })}>
          وظیفه جدید
        </Button>
      </div>
      <div ref={tab === 'tasks' ? tableBox : undefined} style={{ flex: 1, minHeight: 0 }}>
        {tasksLoading || tasks.length > 0 ? (
          <Table<CrmTask> rowKey="id" size="small" columns={taskColumns} dataSource={tasks}
            loading={tasksLoading} pagination={PAGINATION} scroll={scroll} data-tasks-table />
        ) : (
          <Empty description="وظیفه‌ای ثبت نشده" />
        )}
      </div>
    </>
  );

  const smsTab = !selected ? noContact : (
    <>
      <Form form={smsForm} layout="inline" style={{ marginBottom: 8, alignItems: 'flex-start', gap: 8 }} data-sms-form>
        <Space style={{ padding: '4px 8px', border: '1px solid #d9d9d9', borderRadius: 6 }}>
          <PhoneOutlined />
          <span dir="ltr">{selected.phone_fax ? normalizePhone(selected.phone_fax) : 'شماره ثبت نشده'}</span>
        </Space>
        <Form.Item name="message" style={{ flex: 1 }} rules={[{ required: true, message: 'متن پیامک الزامی است' }]}>
          <Input.TextArea rows={2} maxLength={500} showCount placeholder="متن پیامک..." />
        </Form.Item>
        <Button type="primary" icon={<MessageOutlined />} disabled={!selected.phone_fax} loading={sending} onClick={sendSms}>
          ارسال
        </Button>
      </Form>
      <Typography.Text strong>سوابق ارسال ({toPersianDigits(smsLog.length)})</Typography.Text>
      <div ref={tab === 'sms' ? tableBox : undefined} style={{ flex: 1, minHeight: 0, marginTop: 8 }}>
        {smsLogLoading || smsLog.length > 0 ? (
          <Table<SmsLogEntry> rowKey="id" size="small" columns={smsColumns} dataSource={smsLog}
            loading={smsLogLoading} pagination={PAGINATION} scroll={scroll} />
        ) : (
          <Empty description="سابقه‌ای برای این مخاطب ثبت نشده" />
        )}
      </div>
    </>
  );

  const tabBody = (body: JSX.Element) => <div style={{ display: 'flex', flexDirection: 'column', height: '100%' }}>{body}</div>;

  return (
    <div className="list-page" data-crm-screen style={{ display: 'flex', flexDirection: 'column', gap: 10, height: '100%' }}>
      <CrmSummaryCards
        contactCount={contacts.length}
        openTasks={counts.open}
        overdueTasks={counts.overdue}
        due={due}
        upcoming={upcoming}
        dark={dark}
        onShow={setSelectedId}
        onDismiss={dismissReminder}
      />
      <div style={{ display: 'flex', gap: 10, flex: 1, minHeight: 0 }}>
        <div style={{ width: 300, flex: 'none', minHeight: 0 }}>
          <CrmSidebar
            ref={searchRef}
            contacts={shown}
            balances={balances}
            selectedId={selectedId}
            search={search}
            filter={filter}
            money={money}
            dark={dark}
            onSearch={setSearch}
            onFilter={setFilter}
            onSelect={setSelectedId}
            onOpenLedger={(id) => navigate(`/contacts/${id}/ledger`)}
          />
        </div>
        <Card
          size="small"
          style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}
          styles={{ body: { flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' } }}
          title={
            selected ? (
              <Space data-crm-header>
                <span>{selected.name}</span>
                {selected.phone_fax && <Typography.Text type="secondary" dir="ltr">{selected.phone_fax}</Typography.Text>}
                {interactions.length > 0 && <Tag color="blue">{toPersianDigits(interactions.length)} تعامل</Tag>}
              </Space>
            ) : (
              <span data-crm-header>یک مخاطب از لیست انتخاب کنید</span>
            )
          }
          extra={<HelpLink topic="kavandpro-crm" label="راهنمای CRM" iconOnly />}
        >
          <Tabs
            activeKey={tab}
            onChange={(key) => setTab(key as Tab)}
            destroyOnHidden
            style={{ flex: 1, minHeight: 0 }}
            items={[
              { key: 'interactions', label: <span><TeamOutlined /> تعاملات</span>, children: tabBody(interactionsTab) },
              { key: 'tasks', label: <span><ScheduleOutlined /> پیگیری‌ها</span>, children: tabBody(tasksTab) },
              { key: 'sms', label: <span><MessageOutlined /> پیامک</span>, children: tabBody(smsTab) },
            ]}
          />
        </Card>
      </div>
      <InteractionDialog
        open={interactionDialog.open}
        editing={interactionDialog.editing}
        contactId={selectedId}
        onCancel={() => setInteractionDialog({ open: false, editing: null })}
        onSave={saveInteraction}
      />
      <TaskDialog
        open={taskDialog.open}
        editing={taskDialog.editing}
        selectedContactId={selectedId}
        contacts={contacts}
        onCancel={() => setTaskDialog({ open: false, editing: null })}
        onSave={saveTask}
      />
    </div>
  );
}
