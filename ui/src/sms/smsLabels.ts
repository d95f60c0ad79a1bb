// What the SMS screen shows of a status, a campaign's progress and the recipients dialog's filter,
// kept apart from the components so that each rule is tested on its own.

import { formatJalaliDate } from '../kit/dates';
import { formatNumber } from '../kit/persian';
import type { SmsCampaign, SmsCampaignRecipient } from '../contract/commands';

export interface StatusTag {
  label: string;
  color: string;
}

const CAMPAIGN_STATUS: Record<string, StatusTag> = {
  pending: { label: 'در انتظار', color: 'default' },
  sending: { label: 'در حال ارسال', color: 'processing' },
  completed: { label: 'تکمیل شده', color: 'success' },
  failed: { label: 'ناموفق', color: 'error' },
  partial: { label: 'جزئی', color: 'warning' },
};

const RECIPIENT_STATUS: Record<string, StatusTag> = {
  pending: { label: 'در انتظار', color: 'default' },
  sent: { label: 'ارسال شده', color: 'success' },
  failed: { label: 'ناموفق', color: 'error' },
};

const own = (table: Record<string, StatusTag>, status: string) =>
  Object.prototype.hasOwnProperty.call(table, status) ? table[status] : undefined;

export const campaignStatusTag = (status: string): StatusTag => own(CAMPAIGN_STATUS, status) ?? CAMPAIGN_STATUS.pending;
export const recipientStatusTag = (status: string): StatusTag => own(RECIPIENT_STATUS, status) ?? RECIPIENT_STATUS.pending;
export const logStatusTag = (status: string): StatusTag => (status === 'sent' ? RECIPIENT_STATUS.sent : RECIPIENT_STATUS.failed);

// The spreadsheet's word for a recipient's status: the three known ones, else the status itself.
export function recipientStatusText(status: string | null | undefined): string {
  if (!status) return '';
  return own(RECIPIENT_STATUS, status)?.label ?? status;
}

// Answered numbers over all recipients, as a whole percentage; no recipient counts as one.
export function campaignProgress(c: Pick<SmsCampaign, 'sent_count' | 'failed_count' | 'recipient_count'>): number {
  const total = c.recipient_count > 0 ? c.recipient_count : 1;
  return Math.round(((c.sent_count + c.failed_count) / total) * 100);
}

export type RecipientFilter = 'all' | 'sent' | 'failed' | 'pending';

// The recipients the dialog shows: of the chosen status, whose contact name (lower-cased) or number
// holds the trimmed, lower-cased search.
export function shownRecipients(rows: SmsCampaignRecipient[], filter: RecipientFilter, search: string): SmsCampaignRecipient[] {
  const needle = search.trim().toLowerCase();
  return rows.filter((r) => {
    if (filter !== 'all' && r.status !== filter) return false;
    if (!needle) return true;
    return (r.contact_name ?? '').toLowerCase().includes(needle) || r.phone.includes(needle);
  });
}

export function recipientCounts(rows: SmsCampaignRecipient[]) {
  const count = (status: string) => rows.filter((r) => r.status === status).length;
  return { all: rows.length, sent: count('sent'), failed: count('failed'), pending: count('pending') };
}

// The book stamps a campaign's and a template's creation and a log row's time in UTC
// ("YYYY-MM-DD HH:MM:SS"); they are shown in this PC's time. A recipient's sent_at is written in
// local time already and goes to formatJalaliDate as it is.
export function formatBookTime(value: string | null | undefined, pattern: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2}):(\d{2})$/.exec((value ?? '').trim());
  if (!m) return formatJalaliDate(value, pattern);
  const [y, mo, d, hh, mi, ss] = m.slice(1).map(Number);
  return formatJalaliDate(new Date(Date.UTC(y, mo - 1, d, hh, mi, ss)), pattern);
}

// What the new-campaign tab tells once a campaign has gone out, from the campaign as the back end
// finished it: all sent, some refused (how many of how many went), or none; unknown when the list
// could not be read again.
export function campaignOutcomeMessage(
  campaign: Pick<SmsCampaign, 'status' | 'sent_count' | 'recipient_count'> | undefined,
): { kind: 'success' | 'warning' | 'error' | 'info'; text: string } {
  if (!campaign) return { kind: 'info', text: 'کمپین ارسال شد؛ نتیجه آن را در فهرست کمپین‌ها ببینید' };
  const sentOfAll = `${formatNumber(campaign.sent_count)} از ${formatNumber(campaign.recipient_count)}`;
  if (campaign.status === 'completed') return { kind: 'success', text: 'کمپین با موفقیت ارسال شد' };
  if (campaign.status === 'partial') return { kind: 'warning', text: `ارسال ناقص: ${sentOfAll}` };
  if (campaign.status === 'failed') return { kind: 'error', text: `ارسال کمپین ناموفق بود: ${sentOfAll}` };
  return { kind: 'info', text: `کمپین هنوز در حال ارسال است: ${sentOfAll}` };
}
