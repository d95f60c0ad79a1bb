// The CRM screen's two dialogs: recording or editing an interaction with a contact, and adding or
// editing a follow-up task. Each checks its fields, builds the record and hands it to the screen's
// save, which shows the success and closes the dialog; a failed save shows the dialog's own fixed
// text and keeps the dialog open with the user's input.

import { useEffect } from 'react';
import { Form, Input, Modal, Select, Space, Switch, Tooltip } from 'antd';
import {
  CalendarOutlined, FileTextOutlined, MessageOutlined, PhoneOutlined, QuestionCircleOutlined,
  TeamOutlined,
} from '@ant-design/icons';
import { JalaliDatePicker, type DateEntry } from '../kit/JalaliDatePicker';
import { entryRules } from '../kit/fieldEntry';
import { submitOnEnter, useEscapeGuard, useFirstFieldFocus } from '../kit/formKeys';
import { useModalSave } from '../kit/useModalSave';
import { toIsoDate } from '../kit/dates';
import { fromPickerDate } from '../kit/pickerDates';
import type { ContactRow } from '../contacts/contactsStore';
import type { CrmInteraction, CrmInteractionInput, CrmTask, CrmTaskInput } from '../contract/commands';
import { INTERACTION_TYPES, TASK_STATUSES, interactionTypeLook, type InteractionTypeLook } from './crmFigures';

const TYPE_ICONS: Record<InteractionTypeLook['value'], JSX.Element> = {
  note: <FileTextOutlined />,
  call: <PhoneOutlined />,
  sms: <MessageOutlined />,
  meeting: <TeamOutlined />,
};

export function interactionTypeIcon(type: unknown): JSX.Element {
  return TYPE_ICONS[interactionTypeLook(type).value];
}

// A picked or typed day as "YYYY-MM-DD", or null for none or a day that cannot be read.
function isoOfPicked(value: unknown): string | null {
  const jalali = fromPickerDate(value);
  return jalali ? toIsoDate(jalali) || null : null;
}

function hinted(label: string, hint: string) {
  return (
    <Space size={4}>
      {label}
      <Tooltip title={hint}>
        <QuestionCircleOutlined style={{ color: '#8c8c8c' }} />
      </Tooltip>
    </Space>
  );
}

interface InteractionValues {
  type: string;
  title?: string;
  body?: string;
  next_contact_date?: DateEntry | string | null;
  reminder_enabled?: boolean;
}

interface InteractionDialogProps {
  open: boolean;
  editing: CrmInteraction | null;
  contactId: number | null;
  onCancel: () => void;
  // Rejects when the command failed; the dialog then stays as it is.
  onSave: (input: CrmInteractionInput) => Promise<void>;
}

export function InteractionDialog({ open, editing, contactId, onCancel, onSave }: InteractionDialogProps) {
  const [form] = Form.useForm<InteractionValues>();
  const { saving, submit } = useModalSave(form);
  const { fields, afterOpenChange } = useFirstFieldFocus(open);
  const escape = useEscapeGuard(fields, open, () => {
    form.resetFields();
    onCancel();
  });

  useEffect(() => {
    if (!open) return;
    form.resetFields();
    form.setFieldsValue(
      editing
        ? {
            type: editing.interaction_type, title: editing.title ?? '', body: editing.body ?? '',
            next_contact_date: editing.next_contact_date ?? null, reminder_enabled: editing.reminder_enabled,
          }
        : { type: 'note', title: '', body: '', next_contact_date: null, reminder_enabled: false },
    );
  }, [open, editing, form]);

  const save = () =>
    submit(
      async (values) => {
        if (contactId === null) return;
        const date = isoOfPicked(values.next_contact_date);
        await onSave({
          contact_id: contactId,
          interaction_type: values.type,
          title: values.title || null,
          body: values.body || null,
          next_contact_date: date,
          reminder_enabled: !!values.reminder_enabled && !!date,
        });
        form.resetFields();
      },
      { fixedFailure: editing ? 'خطا در به‌روزرسانی تعامل' : 'خطا در ثبت تعامل' },
    );

  return (
    <Modal
      open={open}
      title={editing ? 'ویرایش تعامل' : 'ثبت تعامل جدید'}
      okText="ذخیره"
      cancelText="انصراف"
      confirmLoading={saving}
      onOk={save}
      onCancel={escape.onCancel}
      afterOpenChange={afterOpenChange}
      forceRender
    >
      {escape.holder}
      <div ref={fields}>
        <Form form={form} layout="vertical" data-interaction-form onKeyDownCapture={submitOnEnter(save)}>
          <Form.Item name="type" label="نوع" rules={[{ required: true }]}>
            <Select
              options={INTERACTION_TYPES.map((t) => ({
                value: t.value,
                label: (
                  <Space size={6}>
                    {interactionTypeIcon(t.value)}
                    {t.label}
                  </Space>
                ),
              }))}
            />
          </Form.Item>
          <Form.Item name="title" label="عنوان">
            <Input placeholder="عنوان (اختیاری)" />
          </Form.Item>
          <Form.Item name="body" label="توضیحات">
            <Input.TextArea rows={3} placeholder="توضیحات..." />
          </Form.Item>
          <Form.Item
            name="next_contact_date"
            label={
              <Space size={4}>
                <CalendarOutlined />
                {hinted('تاریخ تماس بعدی', 'تاریخ شمسی تماس یا پیگیری بعدی با این مخاطب')}
              </Space>
            }
            rules={entryRules()}
          >
            <JalaliDatePicker placeholder="انتخاب تاریخ تماس بعدی (اختیاری)" allowClear />
          </Form.Item>
          <Form.Item
            name="reminder_enabled"
            label={hinted('یادآوری', 'در صورت فعال بودن، در زمان رسیدن تاریخ تماس بعدی هشدار داده می‌شود')}
            valuePropName="checked"
          >
            <Switch checkedChildren="فعال" unCheckedChildren="غیرفعال" />
          </Form.Item>
        </Form>
      </div>
    </Modal>
  );
}

interface TaskValues {
  title: string;
  contact_id?: number | null;
  due_date?: DateEntry | string | null;
  status?: string;
  description?: string;
}

interface TaskDialogProps {
  open: boolean;
  editing: CrmTask | null;
  // The sidebar's contact, filled in as a new task's contact.
  selectedContactId: number | null;
  contacts: readonly ContactRow[];
  onCancel: () => void;
  // Gets the record and the contact chosen in the dialog; rejects when the command failed.
  onSave: (input: CrmTaskInput) => Promise<void>;
}

export function TaskDialog({ open, editing, selectedContactId, contacts, onCancel, onSave }: TaskDialogProps) {
  const [form] = Form.useForm<TaskValues>();
  const { saving, submit } = useModalSave(form);

  useEffect(() => {
    if (!open) return;
    form.resetFields();
    form.setFieldsValue(
      editing
        ? {
            title: editing.title, contact_id: editing.contact_id, due_date: editing.due_date ?? null,
            status: editing.status, description: editing.description ?? '',
          }
        : { title: '', contact_id: selectedContactId, due_date: null, description: '' },
    );
  }, [open, editing, selectedContactId, form]);

  const save = () =>
    submit(
      async (values) => {
        await onSave({
          title: values.title,
          contact_id: values.contact_id ?? null,
          description: values.description || null,
          due_date: isoOfPicked(values.due_date),
          status: values.status || 'pending',
        });
        form.resetFields();
      },
      { fixedFailure: 'خطا' },
    );

  return (
    <Modal
      open={open}
      title={editing ? 'ویرایش وظیفه' : 'وظیفه جدید'}
      okText="ذخیره"
      cancelText="انصراف"
      confirmLoading={saving}
      onOk={save}
      onCancel={() => {
        form.resetFields();
        onCancel();
      }}
      forceRender
    >
      <Form form={form} layout="vertical" data-task-form>
        <Form.Item name="title" label="عنوان" rules={[{ required: true, message: 'عنوان الزامی است' }]}>
          <Input placeholder="عنوان وظیفه" />
        </Form.Item>
        <Form.Item name="contact_id" label="مخاطب">
          <Select
            allowClear
            showSearch
            placeholder="انتخاب مخاطب"
            optionFilterProp="label"
            options={contacts.map((c) => ({ value: c.id, label: c.name }))}
          />
        </Form.Item>
        <Form.Item name="due_date" label="مهلت" rules={entryRules()}>
          <JalaliDatePicker placeholder="انتخاب تاریخ مهلت (اختیاری)" allowClear />
        </Form.Item>
        {editing && (
          <Form.Item name="status" label="وضعیت">
            <Select options={TASK_STATUSES.map((s) => ({ value: s.value, label: s.label }))} />
          </Form.Item>
        )}
        <Form.Item name="description" label="توضیحات">
          <Input.TextArea rows={2} placeholder="توضیحات (اختیاری)" />
        </Form.Item>
      </Form>
    </Modal>
  );
}
