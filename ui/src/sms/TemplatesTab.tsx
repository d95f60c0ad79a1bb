// The templates tab: the list, and the dialog that adds or edits one.

import { useState } from 'react';
import { Alert, Button, Empty, Form, Input, Modal, Popconfirm, Space, Table, Typography, message } from 'antd';
import { DeleteOutlined, EditOutlined, PlusOutlined } from '@ant-design/icons';
import { DEFAULT_JALALI_PATTERN } from '../kit/dates';
import { formatBookTime } from './smsLabels';
import { deleteThenSay } from './screenParts';
import { submitOnEnter, useEscapeGuard, useFirstFieldFocus } from '../kit/formKeys';
import type { SmsTemplate, SmsTemplateInput } from '../contract/commands';
import { useSmsStore } from './smsStore';

export function TemplatesTab() {
  const templates = useSmsStore((s) => s.templates);
  const loading = useSmsStore((s) => s.templatesLoading);
  // null: closed; 'new': the empty dialog; a template: editing it.
  const [editing, setEditing] = useState<SmsTemplate | 'new' | null>(null);

  const remove = (id: number) => deleteThenSay(() => useSmsStore.getState().deleteTemplate(id));

  return (
    <div data-tab="templates">
      <div style={{ display: 'flex', alignItems: 'center', marginBottom: 12 }}>
        <Typography.Title level={5} style={{ margin: 0 }}>قالب‌های پیامک</Typography.Title>
        <Button type="primary" size="small" icon={<PlusOutlined />} style={{ marginInlineStart: 'auto' }} onClick={() => setEditing('new')}>
          قالب جدید
        </Button>
      </div>
      <Alert type="info" showIcon style={{ marginBottom: 12 }}
        message="متغیرهای قابل استفاده: {name} (نام مخاطب)، {phone} (شماره)، {debt} (بدهی)" />
      {templates.length === 0 && !loading ? (
        <Empty description="قالبی ثبت نشده" />
      ) : (
        <Table<SmsTemplate>
          rowKey="id"
          size="small"
          loading={loading}
          dataSource={templates}
          pagination={{ defaultPageSize: 20, showSizeChanger: true }}
          columns={[
            { title: 'نام', dataIndex: 'name', render: (n: string) => <strong>{n}</strong> },
            { title: 'متن', dataIndex: 'body', ellipsis: true },
            { title: 'تاریخ', dataIndex: 'created_at', render: (d: string) => formatBookTime(d, DEFAULT_JALALI_PATTERN) },
            {
              title: 'عملیات',
              key: 'actions',
              render: (_: unknown, t) => (
                <Space>
                  <Button size="small" icon={<EditOutlined />} onClick={() => setEditing(t)}>ویرایش</Button>
                  <Popconfirm title="حذف؟" okText="حذف" cancelText="انصراف" onConfirm={() => remove(t.id)}>
                    <Button size="small" danger icon={<DeleteOutlined />} aria-label="حذف" />
                  </Popconfirm>
                </Space>
              ),
            },
          ]}
        />
      )}
      <TemplateDialog editing={editing} onClose={() => setEditing(null)} />
    </div>
  );
}

function TemplateDialog({ editing, onClose }: { editing: SmsTemplate | 'new' | null; onClose: () => void }) {
  const [form] = Form.useForm<SmsTemplateInput>();
  const [saving, setSaving] = useState(false);
  const existing = editing !== null && editing !== 'new' ? editing : null;
  const { fields, afterOpenChange } = useFirstFieldFocus(editing !== null);

  const close = () => {
    form.resetFields();
    onClose();
  };
  const escape = useEscapeGuard(fields, editing !== null, close);

  const save = async () => {
    let values: SmsTemplateInput;
    try {
      values = await form.validateFields();
    } catch {
      return;
    }
    setSaving(true);
    try {
      const template = { name: values.name, body: values.body };
      if (existing) {
        await useSmsStore.getState().updateTemplate(existing.id, template);
        message.success('قالب به‌روزرسانی شد');
      } else {
        await useSmsStore.getState().addTemplate(template);
        message.success('قالب اضافه شد');
      }
      close();
    } catch {
      message.error('خطا');
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal open={editing !== null} title={existing ? 'ویرایش قالب' : 'قالب جدید'} width={480} okText="ذخیره" cancelText="انصراف"
      confirmLoading={saving} onOk={() => void save()} onCancel={escape.onCancel} destroyOnHidden forceRender={false}
      afterOpenChange={afterOpenChange} modalRender={(dialog) => <div ref={fields}>{dialog}</div>}>
      {escape.holder}
      <Form form={form} layout="vertical" preserve={false} onKeyDownCapture={submitOnEnter(save)} initialValues={existing ? { name: existing.name, body: existing.body } : undefined}
        key={existing ? existing.id : 'new'}>
        <Form.Item name="name" label="نام قالب" rules={[{ required: true, message: 'نام الزامی است' }]}>
          <Input placeholder="مثلاً: خوشامدگویی" />
        </Form.Item>
        <Form.Item name="body" label="متن قالب" rules={[{ required: true, message: 'متن الزامی است' }]}>
          <Input.TextArea rows={4} placeholder="متن قالب با متغیرهای {name}، {phone}..." showCount maxLength={500} />
        </Form.Item>
      </Form>
    </Modal>
  );
}
