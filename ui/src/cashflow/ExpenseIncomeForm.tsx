// The window in which an expense or an imprest top-up is recorded or changed. A new expense may
// also record a debt to a contact while it is unpaid and text the payee.
//
// A save never adds the same record twice: a second click while saving is ignored, and once the
// add has succeeded in this opening a retry (after a later step failed) changes that record
// instead of adding another, and runs only the steps that have not succeeded yet.
//
// What the window reads as it opens (a new record's proposed number and the lists it offers, or
// the record to edit) may fail to come, as on a PC whose server has gone: the window then says why
// above its fields instead of leaving them empty without a word, and reads it all again on "تلاش
// دوباره" or on a save, which in that case saves nothing, so that the user sees what was filled in
// before saving it. What the user typed meanwhile stays.

import { useEffect, useMemo, useRef, useState } from 'react';
import { Alert, Button, Checkbox, Col, Collapse, Divider, Form, Input, Modal, Row, Select, Space, message } from 'antd';
import type { FormInstance } from 'antd';
import { PlusOutlined } from '@ant-design/icons';
import { AmountInput } from '../kit/AmountInput';
import { JalaliDatePicker } from '../kit/JalaliDatePicker';
import { entryRules, leftAFieldEmpty } from '../kit/fieldEntry';
import { toPickerDate } from '../kit/pickerDates';
import { todayJalali } from '../kit/dates';
import { errorText, onServerPcOnly } from '../kit/commandClient';
import { ServerPcOnlyText } from '../kit/ServerPcOnly';
import { formatMoney, paymentMethodCode, type MoneyFormat } from '../kit/persian';
import { useMoneyFormat } from '../settings/useMoneyFormat';
import { AccountSelect } from '../accounts/AccountSelect';
import { OverdraftWarning } from '../accounts/OverdraftWarning';
import { useAccountsStore } from '../accounts/accountsStore';
import { AttachmentsPanel } from '../attachments/AttachmentsPanel';
import { useAttachmentsStore } from '../attachments/attachmentsStore';
import { useCashflowStore, type CashflowKind, type CashflowRecord } from './cashflowStore';
import { sideOf } from './recordSide';
import { useContactLedgerStore } from '../contact_ledger/contactLedgerStore';
import { useContactsStore } from '../contacts/contactsStore';
import { ContactFormDialog } from '../contacts/ContactFormDialog';
import { useImprestStore } from '../imprest/imprestStore';
import { useSettingsStore } from '../settings/settingsStore';
import { useSmsStore } from '../sms/smsStore';
import { CategoryPicker } from './CategoryPicker';
import { CategoryManager } from './CategoryManager';
import { defaultCategoryId, isRootCategory } from './categories';
import {
  paymentMethodChoices, STATUS_CHOICES, buildCashflowRecord, defaultPeriodOf, expenseOutflow, isValidMobile, manualDebtDescription,
  periodChoices, serverPeriodChoice, smsText, storedOutflow, temporaryOwnerId, type FormValues,
} from './formLogic';
import { FIRST_ENTRY_MARK, submitOnEnter, useEscapeGuard, useFirstFieldFocus } from '../kit/formKeys';

export interface FormSuccess {
  kind: 'expense';
  id: number;
}

interface Props {
  open: boolean;
  kind: CashflowKind;
  recordId?: number | null;
  onClose: () => void;
  onSuccess?: (result?: FormSuccess) => void;
}

// Steps of one new record's save that have already succeeded in this opening.
interface SavedSteps {
  id: number | null;
  attachmentsMoved: boolean;
  debtRecorded: boolean;
}

// The lists the form offers (the kind's categories, the accounts), read again when the store holds
// none: its read failed, as on a PC whose server had gone when the page started. Rejects when a
// read fails.
async function readEmptyLists(kind: CashflowKind) {
  const cashflow = useCashflowStore.getState();
  if ((kind === 'expense' ? cashflow.expenseCategories : cashflow.incomeCategories).length === 0) await cashflow.loadAll();
  const accounts = useAccountsStore.getState();
  if (accounts.accounts.length === 0) await accounts.loadAccounts();
}

const isEmptyValue = (value: unknown) => value === undefined || value === null || value === '';

// Sets those of `values` whose field is still empty: what the user has entered stays.
function fillEmptyFields(form: FormInstance<FormValues>, values: Partial<FormValues>) {
  const empty = Object.entries(values).filter(([name]) => isEmptyValue(form.getFieldValue(name as keyof FormValues)));
  form.setFieldsValue(Object.fromEntries(empty) as Partial<FormValues>);
}

const UNREAD_TITLE = 'اطلاعات این فرم خوانده نشد';
const READ_AGAIN = 'تلاش دوباره';
// Shown after a save has read again what the opening could not read: nothing was saved yet.
const FILLED_IN_FOR_SAVE = 'اطلاعات فرم خوانده شد؛ مقادیر را بررسی کنید و دوباره ثبت کنید.';

// The warning of an account the expense would overdraw. It watches the amount and the account
// itself, so that a key typed in the amount draws this warning again and not the whole form.
function OutflowWarning({ form, kind, existing, method, status, money }: {
  form: FormInstance<FormValues>;
  kind: CashflowKind;
  existing: CashflowRecord | undefined;
  method: FormValues['payment_method'];
  status: FormValues['payment_status'];
  money: MoneyFormat;
}) {
  const amount = Form.useWatch('amount', form);
  const accountId = Form.useWatch('financial_account_id', form);
  const outflow = expenseOutflow(kind, { amount, payment_method: method, payment_status: status }, existing);
  if (outflow <= 0) return null;
  return (
    <Col span={24}>
      <OverdraftWarning accountId={accountId} amount={outflow} earlier={storedOutflow(kind, existing)} money={money} />
    </Col>
  );
}

export function ExpenseIncomeForm({ open, kind, recordId = null, onClose, onSuccess }: Props) {
  const [form] = Form.useForm<FormValues>();
  const isNew = recordId === null || recordId === undefined;
  const isExpense = kind === 'expense';

  const store = useCashflowStore();
  const categories = isExpense ? store.expenseCategories : store.incomeCategories;
  const onPage: CashflowRecord | undefined = isNew ? undefined : isExpense ? store.getExpenseById(recordId) : store.getIncomeById(recordId);
  // A record to edit that is not on the current page, as read by its id.
  const [read, setRead] = useState<{ key: string; record: CashflowRecord | null } | null>(null);
  const periods = useImprestStore((s) => s.periods);
  const contacts = useContactsStore((s) => s.contacts);
  const requireAttachment = useSettingsStore((s) => s.requireExpenseAttachment);
  const smsTemplate = useSettingsStore((s) => s.smsThankYouTemplate);
  const defaultPeriodId = useSettingsStore((s) => s.defaultImprestPeriodId);
  const money = useMoneyFormat();

  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const [ownerId, setOwnerId] = useState(() => temporaryOwnerId());
  const [attachmentCount, setAttachmentCount] = useState(0);
  const [debtorId, setDebtorId] = useState<number | null>(null);
  const [newCategoryOpen, setNewCategoryOpen] = useState(false);
  const [newCategoryName, setNewCategoryName] = useState('');
  const [newCategoryParent, setNewCategoryParent] = useState<number | null>(null);
  const [managerOpen, setManagerOpen] = useState(false);
  const [newContactOpen, setNewContactOpen] = useState(false);
  const saved = useRef<SavedSteps>({ id: null, attachmentsMoved: false, debtRecorded: false });
  const initialisedFor = useRef<string | null>(null);
  const opening = useRef(0);
  const shownKey = useRef<string | null>(null);
  // Why what this opening reads did not come, or null.
  const [unread, setUnread] = useState<string | null>(null);
  const [readingAgain, setReadingAgain] = useState(false);
  const { fields, afterOpenChange } = useFirstFieldFocus(open);

  const method = Form.useWatch('payment_method', form);
  const status = Form.useWatch('payment_status', form);
  const sendSms = Form.useWatch('send_expense_sms', form);
  const chosenPeriod = Form.useWatch('imprest_period_id', form);

  // A new opening (or another record) starts afresh.
  const key = open ? `${kind}:${recordId ?? 'new'}` : null;
  const record: CashflowRecord | undefined = onPage ?? (read && read.key === key ? read.record ?? undefined : undefined);
  useEffect(() => {
    opening.current += 1;
    initialisedFor.current = null;
    setUnread(null);
    // The fields are emptied as the window closes, not as it opens: emptying draws them anew, and
    // the field given the focus as the window is drawn would lose it, with the letters typed ahead.
    // Another record asked for while the window stays open is emptied here.
    const previous = shownKey.current;
    shownKey.current = key;
    if (previous !== null) form.resetFields();
    if (!key) return;
    setOwnerId(temporaryOwnerId());
    setAttachmentCount(0);
    setDebtorId(null);
    saved.current = { id: null, attachmentsMoved: false, debtRecorded: false };
    void useImprestStore.getState().loadPeriods().catch(() => {});
  }, [key, form]);

  // A late answer must not fill a window that has gone.
  useEffect(
    () => () => {
      opening.current += 1;
    },
    [],
  );

  // An edit of a record the current page does not hold reads it by its id. Answers null, or why it
  // could not be read.
  const readRecord = async (mine: number): Promise<string | null> => {
    if (!key) return null;
    try {
      const found = await useCashflowStore.getState().fetchRecord(kind, recordId as number);
      if (mine !== opening.current) return null;
      if (!found) message.error(isExpense ? 'هزینه یافت نشد' : 'شارژ تنخواه یافت نشد');
      setRead({ key, record: found });
      return null;
    } catch (error) {
      return errorText(error, 'خطا در بارگذاری');
    }
  };
  const needsRead = !isNew && !!key && !onPage;
  useEffect(() => {
    if (!needsRead || !key) return;
    const mine = opening.current;
    void readRecord(mine).then((failure) => {
      if (mine === opening.current) setUnread(failure);
    });
  }, [needsRead, key, kind, recordId, isExpense]);

  // A new record's proposed number, the lists and the defaults, filled into the fields still empty.
  // Answers null, or why they could not be read; nothing is filled in then, nor when the window was
  // closed meanwhile.
  const fillNewDefaults = async (mine: number): Promise<string | null> => {
    let number: string;
    try {
      number = await (isExpense ? store.generateExpenseNumber() : store.generateIncomeNumber());
      await readEmptyLists(kind);
    } catch (error) {
      return errorText(error, 'خطا در بارگذاری');
    }
    let account: number | null = null;
    try {
      account = await useAccountsStore.getState().getDefaultAccountId();
    } catch {
      account = null;
    }
    if (mine !== opening.current) return null;
    const state = useCashflowStore.getState();
    fillEmptyFields(form, {
      number,
      date: toPickerDate(todayJalali()),
      payment_method: 'cash',
      payment_status: isExpense ? 'paid' : 'received',
      category_id: defaultCategoryId(isExpense ? state.expenseCategories : state.incomeCategories) ?? null,
      financial_account_id: account ?? null,
      imprest_period_id: defaultPeriodOf(useImprestStore.getState().periods, defaultPeriodId) ?? null,
      send_expense_sms: false,
    });
    return null;
  };

  // Reads again what this opening could not read. Answers null once it is in, else why not.
  const readAgain = async (): Promise<string | null> => {
    const mine = opening.current;
    setReadingAgain(true);
    try {
      const failure = await (isNew ? fillNewDefaults(mine) : readRecord(mine));
      if (mine === opening.current) setUnread(failure);
      return failure;
    } finally {
      setReadingAgain(false);
    }
  };

  // Defaults, once per opening: an edit waits until the record is read.
  useEffect(() => {
    if (!key || initialisedFor.current === key) return;
    if (!isNew) {
      if (!record) return;
      initialisedFor.current = key;
      const side = sideOf(record);
      form.setFieldsValue({
        number: String(side.number ?? ''),
        date: toPickerDate(side.date),
        category_id: record.category_id ?? null,
        amount: record.amount ?? null,
        description: record.description ?? '',
        payment_method: paymentMethodCode(record.payment_method) || 'cash',
        payment_status: record.payment_status || (isExpense ? 'paid' : 'received'),
        reference_number: record.reference_number ?? '',
        receipt_number: record.receipt_number ?? '',
        party_name: side.partyName ?? '',
        party_phone: side.partyPhone ?? '',
        notes: record.notes ?? '',
        financial_account_id: record.account_id ?? null,
        imprest_period_id: record.imprest_period_id ?? null,
      });
      return;
    }
    initialisedFor.current = key;
    const mine = opening.current;
    void fillNewDefaults(mine).then((failure) => {
      if (mine === opening.current) setUnread(failure);
    });
  }, [key, isNew, record, isExpense, form, store, defaultPeriodId]);

  const ownPeriodId = isNew ? null : record?.imprest_period_id;
  const periodsOnServerPcOnly = onServerPcOnly('get_imprest_periods');
  const smsOnServerPcOnly = onServerPcOnly('send_bulk_sms');
  const periodOptions = useMemo(() => periodChoices(periods, ownPeriodId, defaultPeriodId), [periods, ownPeriodId, defaultPeriodId]);
  const chosen = periods.find((p) => p.id === chosenPeriod);
  const periodHint = chosen
    ? isExpense
      ? `باقی‌مانده: ${formatMoney(chosen.remaining_amount, money)}`
      : `این مبلغ به باقی‌ماندهٔ این دوره اضافه می‌شود — باقی‌ماندهٔ فعلی: ${formatMoney(chosen.remaining_amount, money)}`
    : 'اختیاری';

  const showDebtor = isNew && isExpense && status === 'pending';
  const cheque = method === 'cheque';

  const title = isNew ? (isExpense ? 'هزینه جدید' : 'شارژ تنخواه جدید') : isExpense ? 'ویرایش هزینه' : 'ویرایش شارژ تنخواه';

  const close = () => {
    opening.current += 1;
    onClose();
  };

  // Files added to a new record that is not kept go with it; whatever fails here is a leftover that
  // the start-up clean-up of the back end removes a day later.
  const cancel = async () => {
    if (isNew && attachmentCount > 0) {
      try {
        const attachments = useAttachmentsStore.getState();
        const list = await attachments.getAttachments(kind, ownerId);
        await Promise.allSettled(list.map((a) => attachments.deleteAttachment(a.id)));
      } catch {
        // as above
      }
    }
    close();
  };
  const escape = useEscapeGuard(fields, open, () => void cancel());

  const runSms = async (phone: string, values: FormValues, amount: number) => {
    const text = smsText(smsTemplate, values.party_name, values.number, amount, money);
    try {
      const reply = await useSmsStore.getState().sendSms({
        phones: [phone],
        message: text,
        contact_ids: debtorId !== null && showDebtor ? [debtorId] : null,
      });
      if (reply?.success === true) message.success('پیامک دریافت‌کننده ارسال شد');
      else message.warning(`هزینه ثبت شد، اما پیامک ارسال نشد: ${reply?.message || 'خطای نامشخص'}`);
    } catch (error) {
      message.warning(`هزینه ثبت شد، اما پیامک ارسال نشد: ${errorText(error, 'خطا')}`);
    }
  };

  const save = async () => {
    // Taken before the first await, so that a second click during validation is ignored too.
    if (savingRef.current) return;
    savingRef.current = true;
    if (unread !== null) {
      const failure = await readAgain();
      savingRef.current = false;
      if (failure !== null) message.error(failure);
      else message.info(FILLED_IN_FOR_SAVE);
      return;
    }
    let values: FormValues;
    try {
      await form.validateFields();
      values = form.getFieldsValue(true) as FormValues;
    } catch (failure) {
      savingRef.current = false;
      if (leftAFieldEmpty(form, failure)) message.warning('لطفاً فیلدهای الزامی را تکمیل کنید');
      return;
    }
    if (isExpense && requireAttachment && attachmentCount === 0) {
      savingRef.current = false;
      message.warning('برای ثبت هزینه، پیوست کردن حداقل یک مدرک الزامی است');
      return;
    }
    // The form's rules require a category; a value that is still missing counts as a field left empty.
    const categoryId = values.category_id;
    if (categoryId === null || categoryId === undefined) {
      savingRef.current = false;
      message.warning('لطفاً فیلدهای الزامی را تکمیل کنید');
      return;
    }
    // A number typed for the SMS is the payee's phone even when the box was unticked again.
    const smsPhone = isNew && isExpense ? String(values.sms_phone ?? '').trim() : null;
    const input = buildCashflowRecord({ ...values, category_id: categoryId }, { kind, isNew, existing: record, smsPhone });
    const update = (id: number) =>
      input.kind === 'expense' ? store.updateExpense(id, input.record) : store.updateIncome(id, input.record);
    setSaving(true);
    try {
      let result: FormSuccess | undefined;
      if (!isNew) {
        await update(recordId as number);
        message.success('به‌روزرسانی شد');
      } else {
        const steps = saved.current;
        if (steps.id === null) {
          steps.id = input.kind === 'expense' ? await store.addExpense(input.record) : await store.addIncome(input.record);
        } else {
          await update(steps.id);
        }
        const id = steps.id;
        if (attachmentCount > 0 && !steps.attachmentsMoved) {
          await useAttachmentsStore.getState().reassignAttachments(kind, ownerId, id);
          steps.attachmentsMoved = true;
        }
        if (input.kind === 'expense') {
          const expense = input.record;
          if (showDebtor && debtorId !== null && !steps.debtRecorded) {
            await useContactLedgerStore.getState().createManualDebt({
              contact_id: debtorId,
              amount: expense.amount,
              issue_date: expense.expense_date,
              due_date: null,
              description: manualDebtDescription(values.number, values.description),
              // The debt knows its expense, so that paying either one pays both.
              expense_id: id,
            });
            steps.debtRecorded = true;
          }
          message.success('هزینه ثبت شد');
          const phone = String(values.sms_phone ?? '').trim();
          if (values.send_expense_sms && phone) await runSms(phone, values, expense.amount);
          result = { kind: 'expense', id };
        } else {
          message.success('شارژ تنخواه ثبت شد');
        }
      }
      onSuccess?.(result);
      close();
    } catch (error) {
      message.error(errorText(error, 'خطا'));
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const addCategory = async () => {
    const name = newCategoryName.trim();
    if (!name) return;
    try {
      const category = { name, description: null, parent_id: newCategoryParent ?? null };
      const id = isExpense ? await store.addExpenseCategory(category) : await store.addIncomeCategory(category);
      form.setFieldsValue({ category_id: id });
      setNewCategoryOpen(false);
      setNewCategoryName('');
      setNewCategoryParent(null);
      message.success('سرفصل اضافه شد');
    } catch (error) {
      message.error(errorText(error, 'خطا'));
    }
  };

  const rootChoices = categories.filter(isRootCategory).map((c) => ({ value: c.id, label: c.name }));

  return (
    <>
      <Modal
        open={open}
        title={title}
        width={560}
        onCancel={escape.onCancel}
        forceRender
        afterOpenChange={afterOpenChange}
        modalRender={(dialog) => <div ref={fields}>{dialog}</div>}
        footer={[
          <Button key="save" type="primary" loading={saving} onClick={() => void save()}>
            {isNew ? 'ثبت' : 'ذخیره تغییرات'}
          </Button>,
        ]}
      >
        {escape.holder}
        <Form form={form} layout="vertical" requiredMark onKeyDownCapture={submitOnEnter(save)}>
          {unread !== null && (
            <Alert
              type="error"
              showIcon
              data-form-unread
              style={{ marginBottom: 12 }}
              message={UNREAD_TITLE}
              description={unread}
              action={
                <Button size="small" loading={readingAgain} onClick={() => void readAgain()}>
                  {READ_AGAIN}
                </Button>
              }
            />
          )}
          <Row gutter={12}>
            <Col span={8}>
              <Form.Item name="number" label="شماره" rules={[{ required: true, message: 'شماره الزامی است' }]}>
                <Input />
              </Form.Item>
            </Col>
            <Col span={8}>
              <Form.Item name="date" label="تاریخ" rules={entryRules('تاریخ الزامی است')}>
                <JalaliDatePicker />
              </Form.Item>
            </Col>
            {/* A new record comes with its number and date filled in: the amount is what the user types first. */}
            <Col span={8} {...(isNew ? { [FIRST_ENTRY_MARK]: '' } : {})}>
              <Form.Item name="amount" label={`مبلغ (${money.currencyLabel})`} rules={entryRules('مبلغ الزامی است')}>
                <AmountInput min={1} />
              </Form.Item>
            </Col>
            <Col span={24}>
              <Form.Item name="category_id" label="سرفصل" rules={[{ required: true, message: 'سرفصل را انتخاب کنید' }]}>
                <CategoryPicker
                  categories={categories}
                  placeholder="سرفصل / زیرسرفصل"
                  dropdownRender={(menu) => (
                    <>
                      {menu}
                      <Divider style={{ margin: '4px 0' }} />
                      <Space style={{ padding: '0 8px 4px' }}>
                        <Button type="link" size="small" onClick={() => setNewCategoryOpen(true)}>+ سرفصل جدید</Button>
                        <Button type="link" size="small" onClick={() => setManagerOpen(true)}>مدیریت سرفصل‌ها</Button>
                      </Space>
                    </>
                  )}
                />
              </Form.Item>
            </Col>
            <Col span={cheque ? 12 : 8}>
              <Form.Item name="payment_method" label="روش پرداخت">
                <Select options={paymentMethodChoices(method)} />
              </Form.Item>
            </Col>
            <Col span={cheque ? 12 : 8}>
              <Form.Item name="payment_status" label="وضعیت">
                <Select options={STATUS_CHOICES[kind]} />
              </Form.Item>
            </Col>
            <Col span={8} style={cheque ? { display: 'none' } : undefined}>
              <Form.Item name="financial_account_id" label="حساب">
                <AccountSelect preselectDefault />
              </Form.Item>
            </Col>
            <OutflowWarning form={form} kind={kind} existing={isNew ? undefined : record} method={method} status={status} money={money} />
            <Col span={12}>
              <Form.Item name="receipt_number" label="شماره فاکتور" extra="روی سند پرداخت چاپ می‌شود">
                <Input placeholder="شماره فاکتور یا رسید فروشنده" />
              </Form.Item>
            </Col>
            <Col span={12}>
              {/* In client mode the server serves no period: the field keeps the record's own and says why. */}
              <Form.Item name="imprest_period_id" label="دوره تنخواه"
                extra={periodsOnServerPcOnly ? <ServerPcOnlyText what="دوره‌های تنخواه" /> : periodHint}>
                <Select
                  allowClear
                  showSearch
                  disabled={periodsOnServerPcOnly}
                  optionFilterProp="label"
                  options={periodsOnServerPcOnly ? serverPeriodChoice(ownPeriodId) : periodOptions}
                  notFoundContent="دوره‌ی بازی وجود ندارد"
                  placeholder={isExpense ? 'بدون اتصال به دوره تنخواه' : 'شارژ کدام دوره تنخواه است؟ (اختیاری)'}
                />
              </Form.Item>
            </Col>
            {showDebtor && (
              <Col span={24}>
                <Form.Item
                  label="طرف‌حساب بدهکار (اختیاری)"
                  extra="با انتخاب طرف‌حساب، این مبلغ به‌عنوان بدهی در کارت حساب او ثبت می‌شود."
                >
                  <Select
                    allowClear
                    showSearch
                    optionFilterProp="label"
                    value={debtorId ?? undefined}
                    onChange={(v) => setDebtorId(v ?? null)}
                    options={contacts.map((c) => ({ value: c.id, label: c.name }))}
                    placeholder="این هزینه هنوز پرداخت نشده — طرف‌حساب را انتخاب کنید"
                    popupRender={(menu) => (
                      <>
                        {menu}
                        <Divider style={{ margin: '4px 0' }} />
                        <Button type="link" size="small" icon={<PlusOutlined />} onClick={() => setNewContactOpen(true)}>
                          طرف‌حساب جدید
                        </Button>
                      </>
                    )}
                  />
                </Form.Item>
              </Col>
            )}
            {isNew && isExpense && smsOnServerPcOnly && (
              <Col span={24} style={{ marginBottom: 12 }}>
                <ServerPcOnlyText what="ارسال پیامک" />
              </Col>
            )}
            {isNew && isExpense && !smsOnServerPcOnly && (
              <Col span={24}>
                <Form.Item name="send_expense_sms" valuePropName="checked" style={{ marginBottom: sendSms ? 8 : undefined }}>
                  <Checkbox>ارسال پیامک ثبت پرداخت برای دریافت‌کننده</Checkbox>
                </Form.Item>
                {sendSms && (
                  <Form.Item
                    name="sms_phone"
                    label="شماره موبایل دریافت‌کننده"
                    extra="متن پیامک از تنظیمات پیامک قابل تغییر است. هزینه حتی در صورت خطای ارسال، ثبت می‌شود."
                    rules={[
                      { required: true, message: 'شماره موبایل دریافت‌کننده را وارد کنید' },
                      {
                        validator: (_, v) =>
                          !v || isValidMobile(String(v)) ? Promise.resolve() : Promise.reject(new Error('شماره موبایل معتبر نیست')),
                      },
                    ]}
                  >
                    <Input dir="ltr" inputMode="tel" placeholder="09121234567" />
                  </Form.Item>
                )}
              </Col>
            )}
            {open && (
              <Col span={24}>
                <AttachmentsPanel
                  key={key ?? undefined}
                  entityType={kind}
                  entityId={isNew ? ownerId : recordId}
                  required={isExpense && requireAttachment}
                  onCountChange={setAttachmentCount}
                />
              </Col>
            )}
            <Col span={24}>
              <Collapse
                size="small"
                items={[
                  {
                    key: 'more',
                    label: 'جزئیات بیشتر (اختیاری)',
                    forceRender: true,
                    children: (
                      <Row gutter={12}>
                        <Col span={12}>
                          <Form.Item name="party_name" label={isExpense ? 'تأمین‌کننده / طرف حساب' : 'مشتری / طرف حساب'}>
                            <Input placeholder="نام طرف حساب" />
                          </Form.Item>
                        </Col>
                        <Col span={12}>
                          <Form.Item name="party_phone" label="تلفن">
                            <Input placeholder="شماره تماس" />
                          </Form.Item>
                        </Col>
                        <Col span={12}>
                          <Form.Item name="description" label="شرح">
                            <Input placeholder="شرح تراکنش" />
                          </Form.Item>
                        </Col>
                        <Col span={12}>
                          <Form.Item name="reference_number" label="شماره پیگیری">
                            <Input placeholder="شماره پیگیری یا رسید" />
                          </Form.Item>
                        </Col>
                        <Col span={24}>
                          <Form.Item name="notes" label="یادداشت">
                            <Input.TextArea rows={2} placeholder="یادداشت داخلی" />
                          </Form.Item>
                        </Col>
                      </Row>
                    ),
                  },
                ]}
              />
            </Col>
          </Row>
        </Form>
      </Modal>

      <Modal
        open={newCategoryOpen}
        title="سرفصل جدید"
        okText="افزودن"
        cancelText="انصراف"
        onOk={() => void addCategory()}
        onCancel={() => setNewCategoryOpen(false)}
      >
        <Space direction="vertical" style={{ width: '100%' }}>
          <Input
            placeholder="نام سرفصل یا زیرسرفصل"
            value={newCategoryName}
            onChange={(e) => setNewCategoryName(e.target.value)}
            onPressEnter={() => void addCategory()}
            prefix={<PlusOutlined />}
          />
          <Select
            allowClear
            showSearch
            optionFilterProp="label"
            style={{ width: '100%' }}
            value={newCategoryParent ?? undefined}
            onChange={(v) => setNewCategoryParent(v ?? null)}
            options={rootChoices}
            placeholder="زیرمجموعهٔ کدام سرفصل؟ (خالی = سرفصل اصلی)"
          />
        </Space>
      </Modal>

      <CategoryManager open={managerOpen} kind={kind} onClose={() => setManagerOpen(false)} />
      <ContactFormDialog
        open={newContactOpen}
        title="طرف‌حساب جدید"
        onClose={() => setNewContactOpen(false)}
        onSaved={(id) => {
          setNewContactOpen(false);
          setDebtorId(id);
        }}
      />
    </>
  );
}
