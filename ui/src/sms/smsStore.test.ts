import { useSmsStore } from './smsStore';
import { fakeBridge } from '../test/fakeBridge';

test('a send goes out under "input" and answers the gateway result; a refusal rejects with its text', async () => {
  const result = { success: false, sent_count: 0, failed_count: 1, message: 'اعتبار کافی نیست', response: null };
  const calls = fakeBridge({ send_bulk_sms: () => result });
  const input = { phones: ['09121234567'], message: 'سلام', contact_ids: null };
  expect(await useSmsStore.getState().sendSms(input)).toEqual(result);
  expect(calls).toEqual([['send_bulk_sms', { input }]]);
  fakeBridge({ send_bulk_sms: () => { throw 'تنظیمات پیامک کامل نیست'; } });
  await expect(useSmsStore.getState().sendSms(input)).rejects.toBe('تنظیمات پیامک کامل نیست');
});
