import { useSmsStore } from './smsStore';
import { fakeBridge } from '../test/fakeBridge';

const initial = useSmsStore.getState();
beforeEach(() => useSmsStore.setState(initial, true));

test('a send goes out under "input" and answers the gateway result; a refusal rejects with its text', async () => {
  const result = { success: false, sent_count: 0, failed_count: 1, message: 'اعتبار کافی نیست', response: null };
  const calls = fakeBridge({ send_bulk_sms: () => result });
  const input = { phones: ['09121234567'], message: 'سلام', contact_ids: null };
  expect(await useSmsStore.getState().sendSms(input)).toEqual(result);
  expect(calls).toEqual([['send_bulk_sms', { input }]]);
  expect(useSmsStore.getState().sendResult).toEqual(result);
  expect(useSmsStore.getState().sending).toBe(false);
  fakeBridge({ send_bulk_sms: () => { throw 'تنظیمات پیامک کامل نیست'; } });
  await expect(useSmsStore.getState().sendSms(input)).rejects.toBe('تنظیمات پیامک کامل نیست');
  expect(useSmsStore.getState().error).toBe('تنظیمات پیامک کامل نیست');
  expect(useSmsStore.getState().sending).toBe(false);
});

test('each change sends its arguments, then reads its list again; a failed reading does not fail the change', async () => {
  let failRead = false;
  const calls = fakeBridge({
    set_sms_setting: () => null,
    get_sms_settings: () => [{ key: 'api_key', value: '••••••••' }],
    add_sms_template: () => 7,
    update_sms_template: () => null,
    delete_sms_template: () => null,
    get_sms_templates: () => { if (failRead) throw 'خواندن نشد'; return [{ id: 7, name: 'n', body: 'b', created_at: '' }]; },
    create_sms_campaign: () => 3,
    delete_sms_campaign: () => null,
    get_sms_campaigns: () => [],
  });
  const s = useSmsStore.getState();
  await s.setSetting('line_number', '3000505');
  expect(useSmsStore.getState().getSettingValue('api_key')).toBe('••••••••');
  expect(useSmsStore.getState().getSettingValue('line_number')).toBeNull();
  expect(await s.addTemplate({ name: 'n', body: 'b' })).toBe(7);
  await s.updateTemplate(7, { name: 'm', body: 'c' });
  failRead = true;
  await expect(s.deleteTemplate(7)).resolves.toBeNull();
  const campaign = { title: 't', template_id: null, message_text: 'm', contact_ids: [1, 2] };
  expect(await s.createCampaign(campaign)).toBe(3);
  await s.deleteCampaign(3);
  expect(calls).toEqual([
    ['set_sms_setting', { key: 'line_number', value: '3000505' }], ['get_sms_settings', {}],
    ['add_sms_template', { template: { name: 'n', body: 'b' } }], ['get_sms_templates', {}],
    ['update_sms_template', { id: 7, template: { name: 'm', body: 'c' } }], ['get_sms_templates', {}],
    ['delete_sms_template', { id: 7 }], ['get_sms_templates', {}],
    ['create_sms_campaign', { campaign }], ['get_sms_campaigns', {}],
    ['delete_sms_campaign', { id: 3 }], ['get_sms_campaigns', {}],
  ]);
});

test('the log page and its count are asked together with the same filters', async () => {
  const calls = fakeBridge({ get_sms_log: () => [{ id: 1 }], get_sms_log_count: () => 41 });
  await useSmsStore.getState().fetchSmsLog(20, 40, 'علی');
  expect(calls).toEqual([
    ['get_sms_log', { limit: 20, offset: 40, search: 'علی', contactId: null }],
    ['get_sms_log_count', { search: 'علی', contactId: null }],
  ]);
  expect(useSmsStore.getState().smsLogTotal).toBe(41);
  await useSmsStore.getState().fetchContactSmsLog(5);
  expect(calls[2]).toEqual(['get_sms_log', { limit: 50, offset: 0, search: null, contactId: 5 }]);
  expect(useSmsStore.getState().contactSmsLog).toEqual([{ id: 1 }]);
});

test('a contact\'s log shows the latest contact asked for, whatever order the answers come in', async () => {
  const answers = new Map<number, (rows: { id: number }[]) => void>();
  fakeBridge({ get_sms_log: (args) => new Promise((resolve) => answers.set(args.contactId as number, resolve)) });
  const first = useSmsStore.getState().fetchContactSmsLog(1);
  const second = useSmsStore.getState().fetchContactSmsLog(2);
  answers.get(2)!([{ id: 20 }]);
  await second;
  answers.get(1)!([{ id: 10 }]);
  await first;
  expect(useSmsStore.getState().contactSmsLog).toEqual([{ id: 20 }]);
  expect(useSmsStore.getState().contactSmsLogLoading).toBe(false);
});

test('a failed connection test keeps the credit of the last good one', async () => {
  fakeBridge({ test_sms_connection: () => 1500 });
  expect(await useSmsStore.getState().testConnection()).toBe(1500);
  fakeBridge({ test_sms_connection: () => { throw 'کلید API تنظیم نشده است'; } });
  await expect(useSmsStore.getState().testConnection()).rejects.toBe('کلید API تنظیم نشده است');
  const s = useSmsStore.getState();
  expect([s.credit, s.creditLoading, s.error]).toEqual([1500, false, 'کلید API تنظیم نشده است']);
  s.clearError();
  expect(useSmsStore.getState().error).toBeNull();
});

test('the recipients are asked with the campaign id and status, and cleared again', async () => {
  const calls = fakeBridge({ get_sms_campaign_recipients: () => [{ id: 1, phone: '98912', status: 'sent' }] });
  await useSmsStore.getState().fetchCampaignRecipients(4);
  expect(calls).toEqual([['get_sms_campaign_recipients', { campaignId: 4, status: null }]]);
  expect(useSmsStore.getState().campaignRecipients).toHaveLength(1);
  useSmsStore.getState().clearCampaignRecipients();
  expect(useSmsStore.getState().campaignRecipients).toEqual([]);
});
