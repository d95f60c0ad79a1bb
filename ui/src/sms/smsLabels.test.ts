// @vitest-environment node
import { campaignOutcomeMessage, campaignProgress, campaignStatusTag, formatBookTime, logStatusTag, recipientCounts, recipientStatusTag, recipientStatusText, shownRecipients } from './smsLabels';
import { smsCampaignExportName, recipientSheetRows } from './campaignExport';
import { campaignCandidates, candidateLabel, tagsInUse } from './campaignContacts';
import type { SmsCampaignRecipient } from '../contract/commands';
import type { ContactRow } from '../contacts/contactsStore';

test.each([
  ['pending', 'در انتظار', 'default'], ['sending', 'در حال ارسال', 'processing'], ['completed', 'تکمیل شده', 'success'],
  ['failed', 'ناموفق', 'error'], ['partial', 'جزئی', 'warning'], ['odd', 'در انتظار', 'default'], ['toString', 'در انتظار', 'default'],
])('campaign status %s reads %s', (status, label, color) => {
  expect(campaignStatusTag(status)).toEqual({ label, color });
});

test('recipient and log statuses', () => {
  expect(recipientStatusTag('sent').label).toBe('ارسال شده');
  expect(recipientStatusTag('failed').label).toBe('ناموفق');
  expect(recipientStatusTag('queued').label).toBe('در انتظار');
  expect(logStatusTag('sent').label).toBe('ارسال شده');
  expect(logStatusTag('pending').label).toBe('ناموفق');
  expect([recipientStatusText('sent'), recipientStatusText('queued'), recipientStatusText(null)]).toEqual(['ارسال شده', 'queued', '']);
});

test.each([
  [{ status: 'completed', sent_count: 70, recipient_count: 70 }, 'success', 'کمپین با موفقیت ارسال شد'],
  [{ status: 'partial', sent_count: 50, recipient_count: 70 }, 'warning', 'ارسال ناقص: ۵۰ از ۷۰'],
  [{ status: 'failed', sent_count: 0, recipient_count: 70 }, 'error', 'ارسال کمپین ناموفق بود: ۰ از ۷۰'],
  [undefined, 'info', 'کمپین ارسال شد؛ نتیجه آن را در فهرست کمپین‌ها ببینید'],
])('a campaign sent as %j is told as %s: %s', (campaign, kind, text) => {
  expect(campaignOutcomeMessage(campaign)).toEqual({ kind, text });
});

test('progress is a whole percentage of the answered numbers, with no recipient counted as one', () => {
  expect(campaignProgress({ sent_count: 1, failed_count: 0, recipient_count: 3 })).toBe(33);
  expect(campaignProgress({ sent_count: 100, failed_count: 20, recipient_count: 120 })).toBe(100);
  expect(campaignProgress({ sent_count: 0, failed_count: 0, recipient_count: 0 })).toBe(0);
});

const recipient = (id: number, status: string, contact_name: string | null, phone: string): SmsCampaignRecipient =>
  ({ id, status, contact_name, phone, contact_id: null, error_message: null, sent_at: null });

test('the dialog filters by status and by a trimmed, case-blind search of name or number', () => {
  const rows = [recipient(1, 'sent', 'Ali Karimi', '98912'), recipient(2, 'failed', null, '98935'), recipient(3, 'pending', 'سارا', '98912777')];
  expect(shownRecipients(rows, 'all', '').map((r) => r.id)).toEqual([1, 2, 3]);
  expect(shownRecipients(rows, 'failed', '').map((r) => r.id)).toEqual([2]);
  expect(shownRecipients(rows, 'all', '  KARIMI ').map((r) => r.id)).toEqual([1]);
  expect(shownRecipients(rows, 'all', '912').map((r) => r.id)).toEqual([1, 3]);
  expect(shownRecipients(rows, 'sent', 'سارا')).toEqual([]);
  expect(recipientCounts(rows)).toEqual({ all: 3, sent: 1, failed: 1, pending: 1 });
});

test('the export name keeps ASCII letters, digits, "_", the Arabic block, blanks and "-"', () => {
  const at = new Date(Date.UTC(2024, 6, 22, 23, 30));
  expect(smsCampaignExportName('  کمپین نوروز! ۱۴۰۴  ', at)).toBe('sms-campaign-کمپین-نوروز-۱۴۰۴-2024-07-22.xlsx');
  expect(smsCampaignExportName('!!!', at)).toBe('sms-campaign-campaign-2024-07-22.xlsx');
  expect(smsCampaignExportName('a'.repeat(60), at)).toBe(`sms-campaign-${'a'.repeat(40)}-2024-07-22.xlsx`);
  expect(smsCampaignExportName('spring_sale café  2', at)).toBe('sms-campaign-spring_sale-caf-2-2024-07-22.xlsx');
  expect(smsCampaignExportName(null, at)).toBe('sms-campaign-campaign-2024-07-22.xlsx');
});

test('a recipient row of the workbook', () => {
  expect(recipientSheetRows([{ ...recipient(1, 'failed', null, '98912'), error_message: 'خطا' }])).toEqual([
    { 'مخاطب': '', 'شماره': '98912', 'وضعیت': 'ناموفق', 'زمان ارسال': '', 'خطا': 'خطا' },
  ]);
});

test('campaign candidates have a phone and, while tags are chosen, one of them', () => {
  const c = (id: number, name: string, phone_fax: string | null, tags: string[]): ContactRow => ({ id, name, phone_fax, tags });
  const contacts = [c(1, 'علی', '0912', ['مشتری', 'ویژه']), c(2, 'بی‌شماره', '  ', ['مشتری']), c(3, 'سارا', '0935', []), c(4, 'رضا', '0936', ['ب'])];
  expect(tagsInUse(contacts)).toEqual(['ب', 'مشتری', 'ویژه']);
  expect(campaignCandidates(contacts, []).map((x) => x.id)).toEqual([1, 3, 4]);
  expect(campaignCandidates(contacts, ['مشتری']).map((x) => x.id)).toEqual([1]);
  expect(candidateLabel(contacts[0])).toBe('علی (0912) — مشتری، ویژه');
  expect(candidateLabel(contacts[2])).toBe('سارا (0935)');
});

test('the book\'s UTC stamps are shown in this PC\'s time; other texts as formatJalaliDate reads them', () => {
  const zone = process.env.TZ;
  process.env.TZ = 'Asia/Tehran';
  try {
    expect(formatBookTime('2024-03-19 22:00:00', 'jYYYY/jMM/jDD HH:mm')).toBe('۱۴۰۳/۰۱/۰۱ ۰۱:۳۰');
    expect(formatBookTime('2024-03-19', 'jYYYY/jMM/jDD')).toBe('۱۴۰۲/۱۲/۲۹');
    expect(formatBookTime(null, 'jYYYY/jMM/jDD')).toBe('');
  } finally {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  }
});
