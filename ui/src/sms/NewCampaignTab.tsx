// The new-campaign tab: title, an optional template whose body fills the message, the message, the
// contacts (picked one by one or all of some tags at once), and sending.

import { useState } from 'react';
import { Button, Form, Input, Select, Space, Typography, message } from 'antd';
import { ClearOutlined, SendOutlined, TagsOutlined } from '@ant-design/icons';
import { errorText } from '../kit/commandClient';
import { formatNumber } from '../kit/persian';
import { useContactsStore } from '../contacts/contactsStore';
import { campaignCandidates, candidateLabel, tagsInUse } from './campaignContacts';
import { campaignOutcomeMessage } from './smsLabels';
import { useSmsStore } from './smsStore';
import { useCampaignProgress } from './campaignProgress';

interface CampaignForm {
  title: string;
  template_id?: number | null;
  message_text: string;
}

export function NewCampaignTab({ onSent }: { onSent: () => void }) {
  const [form] = Form.useForm<CampaignForm>();
  const contacts = useContactsStore((s) => s.contacts);
  const templates = useSmsStore((s) => s.templates);
  const sending = useSmsStore((s) => s.campaignsLoading);
  const progress = useCampaignProgress(sending);
  const [chosenTags, setChosenTags] = useState<string[]>([]);
  const [chosenContacts, setChosenContacts] = useState<number[]>([]);

  const candidates = campaignCandidates(contacts, chosenTags);

  const pickTemplate = (id: number | undefined) => {
    const template = templates.find((t) => t.id === id);
    if (template) form.setFieldValue('message_text', template.body);
  };

  const addByTags = () => {
    if (chosenTags.length === 0) {
      message.warning('حداقل یک برچسب انتخاب کنید');
      return;
    }
    const matching = campaignCandidates(contacts, chosenTags).map((c) => c.id);
    setChosenContacts(matching);
    if (matching.length === 0) message.warning('مخاطبی با این برچسب‌ها و شماره تلفن یافت نشد');
    else message.success(`${formatNumber(matching.length)} مخاطب بر اساس برچسب انتخاب شد`);
  };

  const clear = () => {
    form.resetFields();
    setChosenContacts([]);
    setChosenTags([]);
  };

  const send = async () => {
    let values: CampaignForm;
    try {
      values = await form.validateFields();
    } catch {
      return;
    }
    if (chosenContacts.length === 0) {
      message.warning('حداقل یک مخاطب انتخاب کنید');
      return;
    }
    try {
      const id = await useSmsStore.getState().createCampaign({
        title: values.title,
        template_id: values.template_id ?? null,
        message_text: values.message_text,
        contact_ids: chosenContacts,
      });
      // The back end has sent it to its end: the campaign read again says how that went.
      const { kind, text } = campaignOutcomeMessage(useSmsStore.getState().campaigns.find((c) => c.id === id));
      message[kind](text);
      form.resetFields();
      setChosenContacts([]);
      onSent();
    } catch (error) {
      message.error(errorText(error, 'خطا در ایجاد کمپین'));
    }
  };

  return (
    <div data-tab="new_campaign" style={{ maxWidth: 600 }}>
      <Form form={form} layout="vertical">
        <Form.Item name="title" label="عنوان کمپین" rules={[{ required: true, message: 'عنوان الزامی است' }]}>
          <Input placeholder="عنوان کمپین" />
        </Form.Item>
        <Form.Item name="template_id" label="قالب پیامک">
          <Select allowClear placeholder="انتخاب قالب (اختیاری)" onChange={pickTemplate}
            options={templates.map((t) => ({ value: t.id, label: t.name }))} />
        </Form.Item>
        <Form.Item name="message_text" label="متن پیامک" rules={[{ required: true, message: 'متن پیامک الزامی است' }]}>
          <Input.TextArea rows={4} placeholder="متن پیامک..." showCount maxLength={500} />
        </Form.Item>
        <Form.Item label="انتخاب با برچسب">
          <Select mode="multiple" allowClear placeholder="برچسب‌ها را انتخاب کنید..." value={chosenTags} onChange={setChosenTags}
            options={tagsInUse(contacts).map((t) => ({ value: t, label: t }))} data-tag-select />
          <Space style={{ marginTop: 8 }}>
            <Button size="small" icon={<TagsOutlined />} disabled={chosenTags.length === 0} onClick={addByTags}>
              افزودن مخاطبین این برچسب‌ها
            </Button>
            {chosenTags.length > 0 && (
              <Typography.Text type="secondary">{`${formatNumber(candidates.length)} مخاطب با شماره تلفن`}</Typography.Text>
            )}
          </Space>
        </Form.Item>
        <Form.Item label="مخاطبین" required>
          <Select mode="multiple" allowClear showSearch optionFilterProp="label" placeholder="انتخاب مخاطبین..."
            value={chosenContacts} onChange={setChosenContacts} data-contact-select
            options={candidates.map((c) => ({ value: c.id, label: candidateLabel(c) }))} />
          {chosenContacts.length > 0 && (
            <Typography.Text type="secondary">{`${formatNumber(chosenContacts.length)} مخاطب انتخاب شده`}</Typography.Text>
          )}
        </Form.Item>
        <Space>
          <Button type="primary" icon={<SendOutlined />} loading={sending} disabled={chosenContacts.length === 0} onClick={() => void send()}>
            ارسال کمپین
          </Button>
          {progress && (
            <Typography.Text data-campaign-progress>{`${formatNumber(progress.done)} از ${formatNumber(progress.total)}`}</Typography.Text>
          )}
          <Button icon={<ClearOutlined />} onClick={clear}>پاک‌سازی</Button>
        </Space>
      </Form>
    </div>
  );
}
