// The back end's key/value settings mirrored into typed fields, and their load. Every key the page
// needs is read in one get_settings at start and turned into its field by a load rule, in a fixed
// order, and the fields are set in one step (the screens draw once for the whole load); the fields of
// the other concerns (look, backups) are loaded here too, by the same table. A change is saved with
// set_setting by the action that makes it.
//
// The database is shared with the maker's invoicing product, so this store also loads and keeps
// that product's preferences and organisation profiles; no screen of ours acts on them.

import type { SettingKey, SettingValues } from '../contract/commands';
import { errorText } from '../kit/commandClient';
import { applyLook, normalizeDashboardLayout, normalizeZoom, numberOf } from './localPreferences';
import { base36 } from './presence';
import { currencyForPreset } from './currency';
import {
  COLUMN_KEYS, ORGANISATION_KEYS, type ColumnVisibility, type OrganisationField,
  type SellerProfile, type SettingsFields, type SettingsSlice, type StoredSettingsActions, type StoredSettingsFields,
} from './settingsEnvironment';

const ORGANISATION_KEY_SET: ReadonlySet<string> = new Set(ORGANISATION_KEYS.map(([, key]) => key));

const DEFAULT_COLUMNS: ColumnVisibility = {
  purchase_price: true, sale_price: true, total_in: true, total_out: true,
  current_stock: true, reorder_point: true, profit: true,
};

function emptyOrganisation(): Record<OrganisationField, string> {
  return Object.fromEntries(ORGANISATION_KEYS.map(([field]) => [field, ''])) as Record<OrganisationField, string>;
}

export function storedSettingsDefaults(): StoredSettingsFields {
  return {
    hardDeleteManualPayments: false,
    requireExpenseAttachment: false,
    defaultImprestPeriodId: null,
    currencyLabel: 'تومان',
    currencyPrecision: 0,
    currencyPreset: 'toman',
    smsThankYouTemplate: 'سلام {name} عزیز، مبلغ {amount} به حساب شما پرداخت شد.',
    printThemeColor: '#1a5fb4',
    printUnofficialPageSize: 'a4',
    printOfficialPageSize: 'a4',
    printUnofficialOrientation: 'portrait',
    printOfficialOrientation: 'landscape',
    sellerProfiles: [],
    defaultSellerProfileId: '',
    ...emptyOrganisation(),
    draftQtyInputMode: 'quick',
    productCodeMode: 'auto',
    allowOutOverStock: false,
    showProductNoteInList: false,
    showZeroAndNegativeInReports: true,
    expiryWarningDays: 30,
    stockQtyPrecision: 2,
    productListColumnVisibility: { ...DEFAULT_COLUMNS },
    taxEnabledDefault: false,
    discountEnabledDefault: false,
    taxModeDefault: 'percent',
    discountModeDefault: 'percent',
    taxValueDefault: 0,
    discountValueDefault: 0,
    invoiceAdjustmentsEnabled: false,
    invoiceLineItemNotesEnabled: false,
    printInvoiceLineItemNotes: false,
    invoiceAccountSummaryMode: 'none',
    printReceiptWidthMm: 80,
    barcodeLabelWidthMm: 40,
    barcodeLabelHeightMm: 25,
  };
}

// ---- load rules: each turns a stored text into a field value, or undefined to leave it ----

type Rule = (text: string, state: SettingsFields) => Partial<SettingsFields> | undefined;

const flag = (field: keyof SettingsFields): Rule => (t) => ({ [field]: t === 'true' });
const text = (field: keyof SettingsFields): Rule => (t) => ({ [field]: t });

const RULES: Partial<Record<SettingKey, Rule>> = {
  font_family: text('fontFamily'),
  theme: text('theme'),
  dashboard_layout: (t) => ({ dashboardLayout: normalizeDashboardLayout(t) }),
  // The book's own record: empty means it was never backed up, whatever the local copy held.
  last_backup: (t) => ({ lastBackup: t || null }),
  draft_qty_input_mode: (t) => ({ draftQtyInputMode: t === 'modal' ? 'modal' : 'quick' }),
  product_code_mode: (t) => ({ productCodeMode: t === 'manual' ? 'manual' : 'auto' }),
  allow_out_over_stock: flag('allowOutOverStock'),
  show_product_note_in_list: flag('showProductNoteInList'),
  show_zero_negative_in_reports: flag('showZeroAndNegativeInReports'),
  expiry_warning_days: (t) => {
    const n = numberOf(t);
    return Number.isFinite(n) && n >= 1 && n <= 3650 ? { expiryWarningDays: Math.round(n) } : undefined;
  },
  product_list_column_visibility: (t, state) => {
    let parsed: unknown;
    try {
      parsed = JSON.parse(t);
    } catch {
      return undefined;
    }
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return undefined;
    const next = { ...state.productListColumnVisibility };
    for (const key of COLUMN_KEYS) {
      const v = (parsed as Record<string, unknown>)[key];
      if (typeof v === 'boolean') next[key] = v;
    }
    return { productListColumnVisibility: next };
  },
  auto_backup_enabled: flag('autoBackupEnabled'),
  auto_backup_interval: (t) => ({ autoBackupInterval: t === 'weekly' ? 'weekly' : 'daily' }),
  auto_backup_path: text('autoBackupPath'),
  auto_backup_last_run: text('autoBackupLastRun'),
  close_backup_prompt_enabled: flag('closeBackupPromptEnabled'),
  hard_delete_manual_payments: flag('hardDeleteManualPayments'),
  require_expense_attachment: flag('requireExpenseAttachment'),
  default_imprest_period_id: (t) => {
    const n = numberOf(t);
    return { defaultImprestPeriodId: Number.isFinite(n) ? n : null };
  },
  ui_zoom: (t) => ({ uiZoom: normalizeZoom(t) }),
  stock_qty_precision: (t) => {
    const n = numberOf(t);
    return n === 0 || n === 2 || n === 4 ? { stockQtyPrecision: n } : undefined;
  },
  ...Object.fromEntries(ORGANISATION_KEYS.map(([field, key]) => [key, text(field)])),
  tax_enabled_default: flag('taxEnabledDefault'),
  tax_mode_default: text('taxModeDefault'),
  tax_value_default: (t) => ({ taxValueDefault: Number.isFinite(numberOf(t)) ? numberOf(t) : 0 }),
  discount_enabled_default: flag('discountEnabledDefault'),
  discount_mode_default: text('discountModeDefault'),
  discount_value_default: (t) => ({ discountValueDefault: Number.isFinite(numberOf(t)) ? numberOf(t) : 0 }),
  invoice_adjustments_enabled: flag('invoiceAdjustmentsEnabled'),
  invoice_line_item_notes_enabled: flag('invoiceLineItemNotesEnabled'),
  print_invoice_line_item_notes: flag('printInvoiceLineItemNotes'),
  invoice_account_summary_mode: (t) => ({
    invoiceAccountSummaryMode: t === 'balance' || t === 'summary' ? t : 'none',
  }),
  currency_label: text('currencyLabel'),
  currency_precision: (t) => ({ currencyPrecision: numberOf(t) === 2 ? 2 : 0 }),
  currency_preset: text('currencyPreset'),
  print_theme_color: text('printThemeColor'),
  print_unofficial_page_size: text('printUnofficialPageSize'),
  print_unofficial_orientation: text('printUnofficialOrientation'),
  print_official_page_size: text('printOfficialPageSize'),
  print_official_orientation: text('printOfficialOrientation'),
  print_receipt_width_mm: (t) => ({ printReceiptWidthMm: numberOf(t) === 58 ? 58 : 80 }),
  barcode_label_width_mm: (t) => ({ barcodeLabelWidthMm: numberOf(t) || 40 }),
  barcode_label_height_mm: (t) => ({ barcodeLabelHeightMm: numberOf(t) || 25 }),
  sms_thank_you_template: text('smsThankYouTemplate'),
};

// Keys that take an empty text as a value; every other key leaves its field on null or "".
const EMPTY_ALLOWED = new Set<SettingKey>(['last_backup', 'auto_backup_path', 'auto_backup_last_run']);

// The keys in the order their rules apply: the look and the switches first, then the precision of
// stock quantities, then the later keys (a rule may read a field an earlier one set).
export const FIRST_KEYS: readonly SettingKey[] = [
  'font_family', 'theme', 'dashboard_layout', 'last_backup', 'draft_qty_input_mode', 'product_code_mode',
  'allow_out_over_stock', 'show_product_note_in_list', 'show_zero_negative_in_reports', 'expiry_warning_days',
  'product_list_column_visibility', 'auto_backup_enabled', 'auto_backup_interval', 'auto_backup_path',
  'auto_backup_last_run', 'close_backup_prompt_enabled', 'hard_delete_manual_payments',
  'require_expense_attachment', 'default_imprest_period_id', 'ui_zoom',
];

export const LATER_KEYS: readonly SettingKey[] = [
  ...ORGANISATION_KEYS.map(([, key]) => key),
  'tax_enabled_default', 'tax_mode_default', 'tax_value_default', 'discount_enabled_default',
  'discount_mode_default', 'discount_value_default', 'invoice_adjustments_enabled',
  'invoice_line_item_notes_enabled', 'print_invoice_line_item_notes', 'invoice_account_summary_mode',
  'currency_label', 'currency_precision', 'currency_preset', 'print_theme_color', 'print_unofficial_page_size',
  'print_unofficial_orientation', 'print_official_page_size', 'print_official_orientation',
  'print_receipt_width_mm', 'barcode_label_width_mm', 'barcode_label_height_mm', 'sms_thank_you_template',
];

const FIELD_KEYS: readonly SettingKey[] = [...FIRST_KEYS, 'stock_qty_precision', ...LATER_KEYS];
const PROFILE_KEYS: readonly SettingKey[] = ['seller_profiles', 'default_seller_profile_id'];

// Every key the load reads, in one get_settings.
export const START_KEYS: readonly SettingKey[] = [...FIELD_KEYS, ...PROFILE_KEYS];

export function applyLoadRule(state: SettingsFields, key: SettingKey, value: unknown): Partial<SettingsFields> | undefined {
  if (value === null || value === undefined) return undefined;
  const t = String(value);
  if (t === '' && !EMPTY_ALLOWED.has(key)) return undefined;
  return RULES[key]?.(t, state);
}

// ---- organisation profiles ----

export function newSellerProfileId(now: Date, random: () => number): string {
  return `seller-${now.getTime()}-${base36(random, 6)}`;
}

export function normalizeSellerProfile(entry: unknown, fallbackTitle: string, makeId: () => string): SellerProfile {
  const source = (entry && typeof entry === 'object' ? entry : {}) as Record<string, unknown>;
  const str = (v: unknown) => (v === null || v === undefined ? '' : String(v));
  const id = source.id === null || source.id === undefined || source.id === '' ? makeId() : String(source.id);
  const title = (str(source.title) || str(source.seller_name) || fallbackTitle).trim() || fallbackTitle;
  const profile = { id, title } as SellerProfile;
  for (const [, key] of ORGANISATION_KEYS) profile[key] = str(source[key]);
  return profile;
}

export function parseSellerProfiles(textValue: unknown, makeId: () => string): SellerProfile[] {
  let parsed: unknown;
  try {
    parsed = typeof textValue === 'string' ? JSON.parse(textValue) : null;
  } catch {
    parsed = null;
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.map((entry, i) => normalizeSellerProfile(entry, `فروشگاه ${i + 1}`, makeId));
}

function profileFromFields(state: SettingsFields, id: string, title: string): SellerProfile {
  const profile = { id, title } as SellerProfile;
  for (const [field, key] of ORGANISATION_KEYS) profile[key] = state[field];
  return profile;
}

function fieldsFromProfile(profile: SellerProfile): Record<OrganisationField, string> {
  return Object.fromEntries(ORGANISATION_KEYS.map(([field, key]) => [field, profile[key]])) as Record<OrganisationField, string>;
}

// Left in local storage by clearing all data for the page that the reload starts.
const CLEARED_NOTICE_KEY = 'cleared_all_data_notice';

// ---- the concern's part of the store ----

export const createStoredSettings: SettingsSlice<StoredSettingsFields & StoredSettingsActions> = (set, get, env) => {
  const storeSetting = <K extends SettingKey>(key: K, value: SettingValues[K]) =>
    env.invokeCommand('set_setting', { key, value });

  // A failed save is logged and swallowed: the field keeps its new value for this session.
  const saveSetting = async <K extends SettingKey>(key: K, value: SettingValues[K]) => {
    try {
      await storeSetting(key, value);
    } catch (error) {
      console.error('Error saving setting:', error);
    }
  };

  const makeId = () => newSellerProfileId(env.now(), env.random);

  return {
    ...storedSettingsDefaults(),

    // Reads every key at once (a failed read ends the load, leaving every field as it was) and the
    // state of the connection beside it, applies the keys with the organisation profiles in one
    // step, then starts the presence heartbeat and the automatic-backup check once both are in.
    loadSettings: async () => {
      // Asked for with the keys, not after them: it needs none of them, and the first screen waits
      // for both.
      const connection = get().refreshConnectionStatus();
      try {
        const values = await env.invokeCommand('get_settings', { keys: [...START_KEYS] });
        const stored = new Map(START_KEYS.map((key, i) => [key, values?.[i] ?? null]));

        // The rules run over a draft of the state, in their order, so each sees what the ones before
        // it set; the store takes the result once.
        let draft = get();
        const patch: Partial<SettingsFields> = {};
        const take = (change: Partial<SettingsFields> | undefined) => {
          if (!change) return;
          Object.assign(patch, change);
          draft = { ...draft, ...change };
        };
        for (const key of FIELD_KEYS) take(applyLoadRule(draft, key, stored.get(key)));
        if (!draft.sellerAddressDetail.trim() && draft.sellerAddress.trim()) {
          take({ sellerAddressDetail: draft.sellerAddress });
        }

        const storedDefaultId = stored.get('default_seller_profile_id') ?? '';
        let profiles = parseSellerProfiles(stored.get('seller_profiles'), makeId);
        const madeProfile = profiles.length === 0;
        if (madeProfile) profiles = [profileFromFields(draft, makeId(), draft.sellerName.trim() || 'فروشگاه اصلی')];
        const active = profiles.find((p) => p.id === storedDefaultId) ?? profiles[0];
        set({ ...patch, sellerProfiles: profiles, defaultSellerProfileId: active.id, ...fieldsFromProfile(active) });
        applyLook(env, patch);
        // The made profile and the chosen default are saved meanwhile (each save logs its own
        // failure): the screens need not wait for the book's writes.
        void (async () => {
          if (madeProfile) await saveSetting('seller_profiles', JSON.stringify(profiles));
          if (active.id !== storedDefaultId) await saveSetting('default_seller_profile_id', active.id);
        })();

        await connection;
        get().startConnectionHeartbeat();
        get().startAutoBackupScheduler();
      } catch (error) {
        console.error('Error loading settings:', error);
      }
    },

    saveSetting,

    setField: (field, value) => set({ [field]: value } as Partial<StoredSettingsFields>),

    saveField: async (key, value) => {
      await storeSetting(key, value);
      if (ORGANISATION_KEY_SET.has(key)) await get().saveActiveSellerProfile({ [key]: value });
    },

    setCurrencyPreset: async (preset) => {
      const choice = currencyForPreset(preset, get());
      set(choice);
      await Promise.all([
        storeSetting('currency_preset', choice.currencyPreset),
        storeSetting('currency_label', choice.currencyLabel),
        storeSetting('currency_precision', String(choice.currencyPrecision)),
      ]);
    },

    setHardDeleteManualPayments: (on) => set({ hardDeleteManualPayments: on === true }),
    setRequireExpenseAttachment: (on) => set({ requireExpenseAttachment: on === true }),

    // Anything but a positive number clears the default, saved as an empty text.
    setDefaultImprestPeriodId: async (id) => {
      const n = typeof id === 'number' ? id : numberOf(String(id ?? ''));
      const value = Number.isFinite(n) && n > 0 ? n : null;
      set({ defaultImprestPeriodId: value });
      await saveSetting('default_imprest_period_id', value === null ? '' : String(value));
    },

    saveActiveSellerProfile: async (changes) => {
      const state = get();
      const current =
        state.sellerProfiles.find((p) => p.id === state.defaultSellerProfileId) ??
        profileFromFields(state, makeId(), state.sellerName.trim() || 'فروشگاه اصلی');
      const profile = normalizeSellerProfile({ ...current, ...changes }, 'فروشگاه', makeId);
      const exists = state.sellerProfiles.some((p) => p.id === current.id);
      const profiles = exists
        ? state.sellerProfiles.map((p) => (p.id === current.id ? profile : p))
        : [...state.sellerProfiles, profile];
      set({ sellerProfiles: profiles, defaultSellerProfileId: profile.id, ...fieldsFromProfile(profile) });
      await storeSetting('seller_profiles', JSON.stringify(profiles));
      return profile;
    },

    pickImageFile: async () => (await env.invokeCommand('pick_image_file')) || null,

    reloadPage: () => env.reloadPage(),

    // The page starts afresh on the emptied book, and is told so when it has.
    clearAllData: async () => {
      try {
        await env.invokeCommand('clear_all_data');
      } catch (error) {
        throw new Error(`خطا در پاکسازی اطلاعات: ${errorText(error)}`);
      }
      try {
        env.storage()?.setItem(CLEARED_NOTICE_KEY, '1');
      } catch {
        // Without storage the reloaded page just does not say it.
      }
      get().reloadPage();
    },

    takeClearedNotice: () => {
      try {
        const storage = env.storage();
        if (!storage || storage.getItem(CLEARED_NOTICE_KEY) === null) return false;
        storage.removeItem(CLEARED_NOTICE_KEY);
        return true;
      } catch {
        return false;
      }
    },

    createSampleData: async () => {
      try {
        return await env.invokeCommand('create_sample_data');
      } catch (error) {
        throw new Error(`خطا در ایجاد داده‌های نمونه: ${errorText(error)}`);
      }
    },
  };
};
