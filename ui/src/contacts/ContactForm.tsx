// The contact form: the name, three phones, three bank accounts and up to six tags. It adds a
// contact or edits one, as a page of its own or inside a window of another screen; the values it
// does not show are carried from the stored contact unchanged.
//
// An edit is filled from the store's copy of the contact when it appears there, and again when the
// list is read anew only while the user has changed nothing: a background refresh never replaces
// what is being typed. The contact's tags are sent with a save only when they were read, or chosen
// by the user: a failed reading of the tags never clears them.

import { useEffect, useRef, useState } from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { Button, Card, Col, Collapse, Divider, Form, Input, Row, Space, message } from 'antd';
import { ArrowRightOutlined, SaveOutlined } from '@ant-design/icons';
import { errorText } from '../kit/commandClient';
import { submitOnEnter } from '../kit/formKeys';
import { useContactsStore } from './contactsStore';
import { CONTACT_FIELD_LABELS } from './contactFields';
import {
  SLOTS, contactInputOf, emptyFormValues, formErrors, formValuesOf, withHolderName, type BankSlot, type ContactFormValues,
} from './contactForm';
import { TagPicker } from './TagPicker';

export interface ContactFormProps {
  dialog?: boolean;
  onSuccess?: (id: number) => void;
  onCancel?: () => void;
  contactId?: number | null;
  initialName?: string;
}

const PHONE_LABELS = ['شماره تماس ۱', 'شماره تماس ۲', 'شماره تماس ۳'];
const EXTRA_SLOTS_KEY = 'extra-accounts';

function BankSlotFields({ slot }: { slot: number }) {
  const path = (field: keyof BankSlot) => ['bank_accounts', slot, field];
  return (
    <Row gutter={12} data-bank-slot={slot + 1}>
      <Col xs={24} md={12}>
        <Form.Item name={path('bank_name')} label={CONTACT_FIELD_LABELS.bank_name}>
          <Input placeholder="مثلاً بانک ملت" />
        </Form.Item>
      </Col>
      <Col xs={24} md={12}>
        <Form.Item name={path('holder_name')} label={CONTACT_FIELD_LABELS.holder_name}>
          <Input placeholder="نام دارنده حساب" />
        </Form.Item>
      </Col>
      <Col xs={24} md={8}>
        <Form.Item name={path('card_number')} label={CONTACT_FIELD_LABELS.card_number}>
          <Input inputMode="numeric" placeholder="۱۶ رقم" dir="ltr" />
        </Form.Item>
      </Col>
      <Col xs={24} md={8}>
        <Form.Item name={path('sheba_number')} label={CONTACT_FIELD_LABELS.sheba_number}>
          <Input placeholder="IR + ۲۴ رقم" dir="ltr" />
        </Form.Item>
      </Col>
      <Col xs={24} md={8}>
        <Form.Item name={path('account_number')} label={CONTACT_FIELD_LABELS.account_number}>
          <Input placeholder="اختیاری" dir="ltr" />
        </Form.Item>
      </Col>
    </Row>
  );
}

export function ContactForm({ dialog = false, onSuccess, onCancel, contactId = null, initialName = '' }: ContactFormProps) {
  const navigate = useNavigate();
  const params = useParams();
  const id = dialog ? contactId : Number(params.id);
  const editing = typeof id === 'number' && Number.isFinite(id) && id > 0;
  const contact = useContactsStore((s) => (editing ? s.contacts.find((c) => c.id === id) : undefined));
  const [form] = Form.useForm<ContactFormValues>();
  const [saving, setSaving] = useState(false);
  const [extraShown, setExtraShown] = useState(false);
  const extraOpened = useRef(false);
  // The values loaded into the form: the hidden ones are sent from here, and so are the second and
  // third bank accounts until their section is opened.
  const loaded = useRef<ContactFormValues>(emptyFormValues(initialName));
  const filled = useRef(false);
  const tagsKnown = useRef(!editing);
  const previousName = useRef(initialName);
  // What the user changed by hand (the form's own touched marks also follow filled-in values).
  const edited = useRef(false);
  const tagsEdited = useRef(false);
  const alive = useRef(true);
  const autoHolders = useRef<boolean[]>([]);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  // A new contact starts empty, with the name given.
  useEffect(() => {
    if (editing) return;
    const values = emptyFormValues(initialName);
    if (initialName) {
      const filledIn = withHolderName(values.bank_accounts, initialName);
      values.bank_accounts = filledIn.slots;
      autoHolders.current = filledIn.auto;
    }
    loaded.current = values;
    previousName.current = initialName;
    form.setFieldsValue(values);
  }, [editing, initialName, form]);

  // An edit: filled once the store holds the contact, and again from a newer copy while untouched.
  useEffect(() => {
    if (!editing || !contact) return;
    if (filled.current && edited.current) return;
    const values = formValuesOf(contact);
    // A refill keeps the tags read before until the new reading answers.
    if (filled.current) values.tag_ids = (form.getFieldValue('tag_ids') as number[] | undefined) ?? [];
    filled.current = true;
    autoHolders.current = [];
    loaded.current = values;
    previousName.current = values.name;
    form.setFieldsValue(values);
    const asked = id as number;
    useContactsStore
      .getState()
      .getContactTags(asked)
      .then((ids) => {
        if (!alive.current || tagsEdited.current) return;
        tagsKnown.current = true;
        form.setFieldsValue({ tag_ids: ids });
      })
      .catch(() => {
        // shown without tags; the save then leaves the stored tags alone unless some are chosen
      });
  }, [editing, contact, id, form]);

  const onValuesChange = (changed: Partial<ContactFormValues>) => {
    edited.current = true;
    if ('tag_ids' in changed) tagsEdited.current = true;
    if (typeof changed.name !== 'string') return;
    const name = changed.name;
    if (name.trim()) {
      const slots = (form.getFieldValue('bank_accounts') as BankSlot[] | undefined) ?? loaded.current.bank_accounts;
      const next = withHolderName(slots, name, previousName.current, autoHolders.current);
      autoHolders.current = next.auto;
      form.setFieldValue('bank_accounts', next.slots);
    }
    previousName.current = name;
  };

  const leave = () => {
    if (dialog) onCancel?.();
    else navigate('/contacts');
  };

  const save = async () => {
    try {
      await form.validateFields(['name']);
    } catch {
      return;
    }
    const shown = form.getFieldsValue(true) as ContactFormValues;
    const slots = shown.bank_accounts ?? loaded.current.bank_accounts;
    const values: ContactFormValues = {
      ...loaded.current,
      name: shown.name ?? '',
      phones: Array.from({ length: SLOTS }, (_, i) => shown.phones?.[i] ?? ''),
      bank_accounts: Array.from({ length: SLOTS }, (_, i) =>
        i === 0 || extraOpened.current ? slots[i] ?? loaded.current.bank_accounts[i] : loaded.current.bank_accounts[i],
      ),
      tag_ids: shown.tag_ids ?? [],
    };
    const errors = formErrors(values);
    if (errors.length > 0) {
      if (errors.some((e) => e.name[0] === 'bank_accounts' && Number(e.name[1]) > 0)) {
        extraOpened.current = true;
        setExtraShown(true);
      }
      form.setFields(errors.map((e) => ({ name: e.name as never, errors: [e.message] })));
      return;
    }
    const input = contactInputOf(values);
    const store = useContactsStore.getState();
    const sendTags = tagsKnown.current || tagsEdited.current;
    setSaving(true);
    try {
      let savedId: number;
      if (editing) {
        savedId = id as number;
        await store.updateContact(savedId, input);
        if (sendTags) await store.setContactTags(savedId, values.tag_ids);
        message.success('شخص با موفقیت به‌روزرسانی شد');
      } else {
        savedId = await store.addContact(input);
        await store.setContactTags(savedId, values.tag_ids);
        message.success('شخص با موفقیت اضافه شد');
      }
      if (dialog) onSuccess?.(savedId);
      else navigate('/contacts');
    } catch (error) {
      message.error(errorText(error));
    } finally {
      if (alive.current) setSaving(false);
    }
  };

  const body = (
    <Form form={form} layout="vertical" onValuesChange={onValuesChange} data-contact-form initialValues={loaded.current}
      onKeyDownCapture={submitOnEnter(save)}>
      <Form.Item name="name" label={CONTACT_FIELD_LABELS.name} rules={[{ required: true, message: 'نام الزامی است' }]}>
        <Input placeholder="نام شخص یا شرکت" />
      </Form.Item>
      <Divider orientation="left">شماره‌های تماس</Divider>
      <Row gutter={12}>
        {PHONE_LABELS.map((label, i) => (
          <Col xs={24} md={8} key={label}>
            <Form.Item name={['phones', i]} label={label}>
              <Input dir="ltr" inputMode="tel" placeholder={i === 0 ? '0912xxxxxxx' : 'اختیاری'} />
            </Form.Item>
          </Col>
        ))}
      </Row>
      <Divider orientation="left">حساب بانکی اول</Divider>
      <BankSlotFields slot={0} />
      <Collapse
        size="small"
        activeKey={extraShown ? [EXTRA_SLOTS_KEY] : []}
        onChange={(keys) => {
          const shown = (Array.isArray(keys) ? keys : [keys]).includes(EXTRA_SLOTS_KEY);
          if (shown) extraOpened.current = true;
          setExtraShown(shown);
        }}
        items={[
          {
            key: EXTRA_SLOTS_KEY,
            label: 'حساب بانکی دوم و سوم (اختیاری)',
            children: (
              <>
                <Divider orientation="left">حساب بانکی دوم</Divider>
                <BankSlotFields slot={1} />
                <Divider orientation="left">حساب بانکی سوم</Divider>
                <BankSlotFields slot={2} />
              </>
            ),
          },
        ]}
        style={{ marginBottom: 16 }}
      />
      <Form.Item name="tag_ids" label="برچسب‌ها">
        <TagPicker />
      </Form.Item>
      <Space>
        <Button type="primary" icon={<SaveOutlined />} loading={saving} onClick={() => void save()}>
          {editing ? 'به‌روزرسانی' : 'ذخیره'}
        </Button>
        <Button onClick={leave}>انصراف</Button>
      </Space>
    </Form>
  );

  if (dialog) return body;
  return (
    <div style={{ padding: 16 }} data-screen="contact-form">
      <Button icon={<ArrowRightOutlined />} onClick={() => navigate('/contacts')} style={{ marginBottom: 12 }}>
        بازگشت
      </Button>
      <Card>{body}</Card>
    </div>
  );
}
