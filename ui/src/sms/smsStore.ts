// SMS: the direct send of one text to a list of numbers through the configured gateway. The
// expense form uses it for the payee's thank-you text.

import { create } from 'zustand';
import { invokeCommand } from '../shell/commandClient';

export interface BulkSmsInput {
  phones: string[];
  message: string;
  // Paired with `phones` by position for the SMS log; null when no contact is known.
  contact_ids: number[] | null;
}

// A gateway that refuses answers `success` false with its reason in `message`; missing gateway
// settings reject instead.
export interface BulkSmsResult {
  success: boolean;
  sent_count: number;
  failed_count: number;
  message: string;
  response: string | null;
}

interface SmsState {
  sendSms: (input: BulkSmsInput) => Promise<BulkSmsResult | null>;
}

export const useSmsStore = create<SmsState>()(() => ({
  sendSms: (input) => invokeCommand<BulkSmsResult | null>('send_bulk_sms', { input }),
}));
