// SMS: the gateway's settings and the connection test, the templates, the campaigns with the
// recipients of the one whose dialog is open, one page of the SMS log (and one contact's log for the
// CRM screen), and direct sends such as the expense form's thank-you text to the payee.
//
// Every action that calls a command first sets its loading flag and clears `error`; on failure it
// keeps the error's text in `error`, clears the flag and rejects with the failure. A change whose
// command succeeded resolves even when the reading of the list after it fails (kit/storeChanges).

import { create } from 'zustand';
import type {
  BulkSmsInput, BulkSmsResult, SmsCampaign, SmsCampaignInput, SmsCampaignRecipient, SmsLogEntry, SmsSetting, SmsTemplate,
  SmsTemplateInput,
} from '../contract/commands';
import { errorText, invokeCommand } from '../kit/commandClient';
import { changeThenRead } from '../kit/storeChanges';

// The gateway as the user knows it and its web panel, where an account and an API key are made.
export const SMS_GATEWAY_DISPLAY_NAME = 'پیامک‌رسان';
export const SMS_GATEWAY_PANEL_URL = 'https://panel.payamakresan.example';

// What get_sms_settings lists for a stored API key (the key itself is never answered). Saving it
// back keeps the stored key.
export const API_KEY_MASK = '••••••••';

type LoadingFlag =
  | 'settingsLoading' | 'templatesLoading' | 'campaignsLoading' | 'campaignRecipientsLoading'
  | 'smsLogLoading' | 'contactSmsLogLoading' | 'sending' | 'creditLoading';

export interface SmsState {
  settings: SmsSetting[];
  settingsLoading: boolean;
  templates: SmsTemplate[];
  templatesLoading: boolean;
  campaigns: SmsCampaign[];
  campaignsLoading: boolean;
  campaignRecipients: SmsCampaignRecipient[];
  campaignRecipientsLoading: boolean;
  smsLog: SmsLogEntry[];
  smsLogTotal: number;
  smsLogLoading: boolean;
  contactSmsLog: SmsLogEntry[];
  contactSmsLogLoading: boolean;
  sending: boolean;
  sendResult: BulkSmsResult | null;
  credit: number | null;
  creditLoading: boolean;
  error: string | null;

  fetchSettings: () => Promise<void>;
  setSetting: (key: string, value: string) => Promise<null>;
  testConnection: () => Promise<number>;
  getSettingValue: (key: string) => string | null;
  fetchTemplates: () => Promise<void>;
  addTemplate: (template: SmsTemplateInput) => Promise<number>;
  updateTemplate: (id: number, template: SmsTemplateInput) => Promise<null>;
  deleteTemplate: (id: number) => Promise<null>;
  fetchCampaigns: () => Promise<void>;
  createCampaign: (campaign: SmsCampaignInput) => Promise<number>;
  deleteCampaign: (id: number) => Promise<null>;
  fetchCampaignRecipients: (campaignId: number, status?: string | null) => Promise<void>;
  clearCampaignRecipients: () => void;
  // The input's contact_ids are paired with its phones by position for the SMS log; null when no
  // contact is known. A gateway that refuses answers `success` false with its reason in `message`;
  // missing gateway settings reject instead.
  sendSms: (input: BulkSmsInput) => Promise<BulkSmsResult>;
  fetchSmsLog: (limit?: number, offset?: number, search?: string | null, contactId?: number | null) => Promise<void>;
  fetchContactSmsLog: (contactId: number, limit?: number) => Promise<void>;
  clearError: () => void;
  clearSendResult: () => void;
}

const READ_AFTER_CHANGE_FAILED = 'Reading the SMS lists again failed:';

export const useSmsStore = create<SmsState>()((set, get) => {
  let contactLogRequest = 0;

  // Runs one store action under its loading flag (see the top of this file).
  async function withFlag<T>(flag: LoadingFlag, work: () => Promise<T>): Promise<T> {
    set({ [flag]: true, error: null } as Partial<SmsState>);
    try {
      const result = await work();
      set({ [flag]: false } as Partial<SmsState>);
      return result;
    } catch (error) {
      set({ [flag]: false, error: errorText(error) } as Partial<SmsState>);
      throw error;
    }
  }

  return {
    settings: [],
    settingsLoading: false,
    templates: [],
    templatesLoading: false,
    campaigns: [],
    campaignsLoading: false,
    campaignRecipients: [],
    campaignRecipientsLoading: false,
    smsLog: [],
    smsLogTotal: 0,
    smsLogLoading: false,
    contactSmsLog: [],
    contactSmsLogLoading: false,
    sending: false,
    sendResult: null,
    credit: null,
    creditLoading: false,
    error: null,

    fetchSettings: () =>
      withFlag('settingsLoading', async () => {
        const settings = await invokeCommand('get_sms_settings');
        set({ settings: settings ?? [] });
      }),
    setSetting: (key, value) =>
      withFlag('settingsLoading', () =>
        changeThenRead('set_sms_setting', { key, value }, get().fetchSettings, READ_AFTER_CHANGE_FAILED)),
    testConnection: () =>
      withFlag('creditLoading', async () => {
        const credit = await invokeCommand('test_sms_connection');
        set({ credit });
        return credit;
      }),
    getSettingValue: (key) => get().settings.find((s) => s.key === key)?.value ?? null,

    fetchTemplates: () =>
      withFlag('templatesLoading', async () => {
        const templates = await invokeCommand('get_sms_templates');
        set({ templates: templates ?? [] });
      }),
    addTemplate: (template) =>
      withFlag('templatesLoading', () =>
        changeThenRead('add_sms_template', { template }, get().fetchTemplates, READ_AFTER_CHANGE_FAILED)),
    updateTemplate: (id, template) =>
      withFlag('templatesLoading', () =>
        changeThenRead('update_sms_template', { id, template }, get().fetchTemplates, READ_AFTER_CHANGE_FAILED)),
    deleteTemplate: (id) =>
      withFlag('templatesLoading', () =>
        changeThenRead('delete_sms_template', { id }, get().fetchTemplates, READ_AFTER_CHANGE_FAILED)),

    fetchCampaigns: () =>
      withFlag('campaignsLoading', async () => {
        const campaigns = await invokeCommand('get_sms_campaigns');
        set({ campaigns: campaigns ?? [] });
      }),
    createCampaign: (campaign) =>
      withFlag('campaignsLoading', () =>
        changeThenRead('create_sms_campaign', { campaign }, get().fetchCampaigns, READ_AFTER_CHANGE_FAILED)),
    deleteCampaign: (id) =>
      withFlag('campaignsLoading', () =>
        changeThenRead('delete_sms_campaign', { id }, get().fetchCampaigns, READ_AFTER_CHANGE_FAILED)),
    fetchCampaignRecipients: (campaignId, status = null) =>
      withFlag('campaignRecipientsLoading', async () => {
        const rows = await invokeCommand('get_sms_campaign_recipients', { campaignId, status });
        set({ campaignRecipients: rows ?? [] });
      }),
    clearCampaignRecipients: () => set({ campaignRecipients: [] }),

    sendSms: (input) =>
      withFlag('sending', async () => {
        const result = await invokeCommand('send_bulk_sms', { input });
        set({ sendResult: result });
        return result;
      }),

    fetchSmsLog: (limit = 100, offset = 0, search = null, contactId = null) =>
      withFlag('smsLogLoading', async () => {
        const [rows, total] = await Promise.all([
          invokeCommand('get_sms_log', { limit, offset, search, contactId }),
          invokeCommand('get_sms_log_count', { search, contactId }),
        ]);
        set({ smsLog: rows ?? [], smsLogTotal: total ?? 0 });
      }),
    // Only the answer of the latest request is shown: with another contact chosen meanwhile, the
    // earlier contact's answer, however late it comes, neither shows nor ends the loading.
    fetchContactSmsLog: async (contactId, limit = 50) => {
      const mine = ++contactLogRequest;
      set({ contactSmsLogLoading: true, error: null });
      try {
        const rows = await invokeCommand('get_sms_log', { limit, offset: 0, search: null, contactId });
        if (mine === contactLogRequest) set({ contactSmsLog: rows ?? [], contactSmsLogLoading: false });
      } catch (error) {
        if (mine === contactLogRequest) set({ contactSmsLogLoading: false, error: errorText(error) });
        throw error;
      }
    },

    clearError: () => set({ error: null }),
    clearSendResult: () => set({ sendResult: null }),
  };
});
