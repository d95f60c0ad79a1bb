// The workbook of a campaign's shown recipients, with its proposed file name.

import { message } from 'antd';
import { utcDateStamp } from '../kit/backupFiles';
import { formatJalaliDate } from '../kit/dates';
import { buildWorkbook, saveSpreadsheet } from '../kit/spreadsheetExport';
import { recipientStatusText } from './smsLabels';
import type { SmsCampaignRecipient } from '../contract/commands';

// "sms-campaign-" + the title reduced to ASCII letters and digits, "_", the Arabic block, white
// space and "-" (trimmed, each run of white space one "-", at most 40 characters; "campaign" when
// nothing is left) + "-" + today's UTC date + ".xlsx".
export function smsCampaignExportName(title: string | null | undefined, now: Date = new Date()): string {
  const reduced = (title || 'campaign')
    .replace(/[^A-Za-z0-9_\u0600-\u06FF\s-]/gu, '')
    .trim()
    .replace(/\s+/g, '-')
    .slice(0, 40);
  return `sms-campaign-${reduced || 'campaign'}-${utcDateStamp(now)}.xlsx`;
}

export const RECIPIENT_COLUMNS = ['مخاطب', 'شماره', 'وضعیت', 'زمان ارسال', 'خطا'];

export function recipientSheetRows(rows: SmsCampaignRecipient[]) {
  return rows.map((r) => ({
    'مخاطب': r.contact_name ?? '',
    'شماره': r.phone ?? '',
    'وضعیت': recipientStatusText(r.status),
    'زمان ارسال': r.sent_at ? formatJalaliDate(r.sent_at, 'jYYYY/jMM/jDD HH:mm') : '',
    'خطا': r.error_message ?? '',
  }));
}

export async function exportCampaignRecipients(rows: SmsCampaignRecipient[], title: string | null | undefined) {
  if (rows.length === 0) {
    message.warning('رکوردی برای خروجی وجود ندارد');
    return;
  }
  await saveSpreadsheet(
    () => buildWorkbook([{ name: 'گیرندگان-کمپین', rows: recipientSheetRows(rows), columns: RECIPIENT_COLUMNS, widths: 'fit' }]),
    smsCampaignExportName(title),
    'فایل Excel ذخیره شد',
    'خطا در خروجی Excel',
  );
}
