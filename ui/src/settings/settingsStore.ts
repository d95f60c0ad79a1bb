// The page's preferences and the shell's own state. Mirrors the back end's key/value settings into
// typed fields, keeps a subset in local storage so that the page starts with the last known theme,
// zoom and switches before the back end answers, and owns the page's backup and presence actions
// with their two timers (heartbeat every 5 s, automatic-backup check every 30 min).
//
// The database is shared with the maker's invoicing product, so this store also loads and keeps
// that product's preferences; no screen of ours acts on them.

import { createStore, useStore, type StoreApi } from 'zustand';
import { errorText, hasDesktopBridge, invokeCommand } from '../shell/commandClient';
import { setWebviewZoom } from '../shell/desktopShell';
import {
  autoBackupName, exitBackupName, folderOf, isAutoBackupDue, joinPath, manualBackupName,
} from '../shell/backupFiles';
import { useContactsStore } from '../contacts/contactsStore';
import { useCashflowStore } from '../cashflow/cashflowStore';

export const SETTINGS_STORAGE_KEY = 'kavandpro-settings';
export const OLDER_SETTINGS_STORAGE_KEY = 'kavand-settings';
export const CLIENT_ID_KEY = 'kavandpro-client-id';
export const OLDER_CLIENT_ID_KEY = 'kavand-client-id';

export const HEARTBEAT_INTERVAL_MS = 5_000;
export const AUTO_BACKUP_CHECK_MS = 1_800_000;

export const ORGANISATION_KEYS = [
  ['sellerName', 'seller_name'],
  ['sellerAddress', 'seller_address'],
  ['sellerEconomicNumber', 'seller_economic_number'],
  ['sellerNationalId', 'seller_national_id'],
  ['sellerProvince', 'seller_province'],
  ['sellerCity', 'seller_city'],
  ['sellerAddressDetail', 'seller_address_detail'],
  ['sellerPostalCode', 'seller_postal_code'],
  ['sellerRegistration', 'seller_registration'],
  ['sellerPhone', 'seller_phone'],
  ['bankName', 'bank_name'],
  ['bankCard', 'bank_card'],
  ['invoiceFooter', 'invoice_footer'],
  ['storeLogoPath', 'store_logo_path'],
  ['storeStampPath', 'store_stamp_path'],
  ['storeSignaturePath', 'store_signature_path'],
] as const;

export type OrganisationField = (typeof ORGANISATION_KEYS)[number][0];
export type OrganisationKey = (typeof ORGANISATION_KEYS)[number][1];
export type SellerProfile = { id: string; title: string } & Record<OrganisationKey, string>;

const COLUMN_KEYS = ['purchase_price', 'sale_price', 'total_in', 'total_out', 'current_stock', 'reorder_point', 'profit'] as const;
export type ColumnVisibility = Record<(typeof COLUMN_KEYS)[number], boolean>;

export type Theme = string;
export type DashboardLayout = 'imprest' | 'calendar';

export interface SettingsFields extends Record<OrganisationField, string> {
  theme: Theme;
  fontFamily: string;
  uiZoom: number;
  dashboardLayout: DashboardLayout;
  lastBackup: string | null;
  databasePath: string;
  databaseFileExists: boolean;
  activeUsers: number;
  connectionStatusLoading: boolean;
  heartbeatIntervalId: ReturnType<typeof setInterval> | null;
  autoBackupIntervalId: ReturnType<typeof setInterval> | null;
  clientId: string;
  autoBackupEnabled: boolean;
  autoBackupInterval: 'daily' | 'weekly';
  autoBackupPath: string;
  autoBackupLastRun: string;
  closeBackupPromptEnabled: boolean;
  hardDeleteManualPayments: boolean;
  requireExpenseAttachment: boolean;
  defaultImprestPeriodId: number | null;
  currencyLabel: string;
  currencyPrecision: 0 | 2;
  currencyPreset: string;
  smsThankYouTemplate: string;
  printThemeColor: string;
  printUnofficialPageSize: string;
  printOfficialPageSize: string;
  printUnofficialOrientation: string;
  printOfficialOrientation: string;
  sellerProfiles: SellerProfile[];
  defaultSellerProfileId: string;
  // Preferences of the sibling product: loaded and kept only.
  draftQtyInputMode: 'quick' | 'modal';
  productCodeMode: 'auto' | 'manual';
  allowOutOverStock: boolean;
  showProductNoteInList: boolean;
  showZeroAndNegativeInReports: boolean;
  expiryWarningDays: number;
  stockQtyPrecision: number;
  productListColumnVisibility: ColumnVisibility;
  taxEnabledDefault: boolean;
  discountEnabledDefault: boolean;
  taxModeDefault: string;
  discountModeDefault: string;
  taxValueDefault: number;
  discountValueDefault: number;
  invoiceAdjustmentsEnabled: boolean;
  invoiceLineItemNotesEnabled: boolean;
  printInvoiceLineItemNotes: boolean;
  invoiceAccountSummaryMode: 'none' | 'balance' | 'summary';
  printReceiptWidthMm: 58 | 80;
  barcodeLabelWidthMm: number;
  barcodeLabelHeightMm: number;
}

export type BackupAnswer =
  | { success: true; path?: string; silent?: true }
  | { success: false; message: string }
  | { skipped: true; reason: 'disabled' | 'not_due' | 'path_missing' | 'cancelled' | 'failed'; error?: string };

export interface SettingsActions {
  loadSettings: () => Promise<void>;
  saveSetting: (key: string, value: string) => Promise<void>;
  setTheme: (theme: Theme) => void;
  setUiZoom: (percent: unknown) => number;
  setDashboardLayout: (layout: unknown) => void;
  setAutoBackupEnabled: (on: boolean) => void;
  setAutoBackupInterval: (interval: unknown) => void;
  setAutoBackupPath: (path: string) => void;
  setCloseBackupPromptEnabled: (on: boolean) => void;
  setHardDeleteManualPayments: (on: boolean) => void;
  setRequireExpenseAttachment: (on: boolean) => void;
  setDefaultImprestPeriodId: (id: unknown) => Promise<void>;
  saveActiveSellerProfile: (changes: Partial<Record<OrganisationKey, string>>) => Promise<SellerProfile>;
  clearAllData: () => Promise<void>;
  createSampleData: () => Promise<unknown>;
  backupDatabase: () => Promise<BackupAnswer>;
  runAutoBackupIfDue: (silent?: boolean) => Promise<BackupAnswer>;
  runExitBackup: () => Promise<BackupAnswer>;
  restoreDatabase: () => Promise<BackupAnswer>;
  refreshConnectionStatus: () => Promise<ConnectionStatus | null>;
  sendConnectionHeartbeat: () => Promise<void>;
  clearConnectionSession: () => Promise<void>;
  startConnectionHeartbeat: () => void;
  stopConnectionHeartbeat: () => void;
  startAutoBackupScheduler: () => void;
  stopAutoBackupScheduler: () => void;
}

export type SettingsState = SettingsFields & SettingsActions;

export interface ConnectionStatus {
  database_path?: string;
  file_exists?: boolean;
  active_users?: number;
}

// What the store reaches outside itself; the tests put fakes in.
export interface SettingsEnvironment {
  invoke: <T = unknown>(name: string, args?: Record<string, unknown>) => Promise<T>;
  storage: () => Pick<Storage, 'getItem' | 'setItem' | 'removeItem'> | null;
  now: () => Date;
  random: () => number;
  setInterval: (fn: () => void, ms: number) => ReturnType<typeof setInterval>;
  clearInterval: (id: ReturnType<typeof setInterval>) => void;
  applyZoom: (factor: number) => Promise<void>;
  applyTheme: (theme: Theme) => void;
  applyFont: (font: string) => void;
  reloadPage: () => void;
  deviceName: () => string;
  // Reloads the lists that a restore changes (contacts, cashflow), side by side.
  refreshAfterRestore: () => Promise<unknown>;
}

const DEFAULT_COLUMNS: ColumnVisibility = {
  purchase_price: true, sale_price: true, total_in: true, total_out: true,
  current_stock: true, reorder_point: true, profit: true,
};

function emptyOrganisation(): Record<OrganisationField, string> {
  return Object.fromEntries(ORGANISATION_KEYS.map(([field]) => [field, ''])) as Record<OrganisationField, string>;
}

export function defaultFields(): Omit<SettingsFields, 'clientId'> {
  return {
    theme: 'light',
    fontFamily: 'Vazirmatn FD',
    uiZoom: 100,
    dashboardLayout: 'imprest',
    lastBackup: null,
    databasePath: '',
    databaseFileExists: false,
    activeUsers: 1,
    connectionStatusLoading: false,
    heartbeatIntervalId: null,
    autoBackupIntervalId: null,
    autoBackupEnabled: false,
    autoBackupInterval: 'daily',
    autoBackupPath: '',
    autoBackupLastRun: '',
    closeBackupPromptEnabled: true,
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

// The fields kept in local storage.
export const PERSISTED_FIELDS = [
  'theme', 'fontFamily', 'uiZoom', 'dashboardLayout', 'lastBackup', 'clientId',
  'autoBackupEnabled', 'autoBackupInterval', 'autoBackupPath', 'autoBackupLastRun',
  'closeBackupPromptEnabled', 'hardDeleteManualPayments', 'requireExpenseAttachment', 'defaultImprestPeriodId',
  'draftQtyInputMode', 'productCodeMode', 'allowOutOverStock', 'showProductNoteInList',
  'showZeroAndNegativeInReports', 'expiryWarningDays', 'stockQtyPrecision', 'productListColumnVisibility',
  'invoiceLineItemNotesEnabled', 'printInvoiceLineItemNotes', 'invoiceAccountSummaryMode',
] as const satisfies ReadonlyArray<keyof SettingsFields>;

// ---- load rules: each turns a stored text into a field value, or undefined to leave it ----

type Rule = (text: string, state: SettingsFields) => Partial<SettingsFields> | undefined;

const flag = (field: keyof SettingsFields): Rule => (t) => ({ [field]: t === 'true' });
const text = (field: keyof SettingsFields): Rule => (t) => ({ [field]: t });
const number = (t: string) => (t.trim() === '' ? NaN : Number(t));

export function normalizeZoom(value: unknown): number {
  const n = typeof value === 'number' ? value : number(String(value ?? ''));
  if (!Number.isFinite(n)) return 100;
  return Math.min(150, Math.max(70, Math.round(n)));
}

export function normalizeDashboardLayout(value: unknown): DashboardLayout {
  return value === 'calendar' ? 'calendar' : 'imprest';
}

const RULES: Record<string, Rule> = {
  font_family: text('fontFamily'),
  theme: text('theme'),
  dashboard_layout: (t) => ({ dashboardLayout: normalizeDashboardLayout(t) }),
  last_backup: text('lastBackup'),
  draft_qty_input_mode: (t) => ({ draftQtyInputMode: t === 'modal' ? 'modal' : 'quick' }),
  product_code_mode: (t) => ({ productCodeMode: t === 'manual' ? 'manual' : 'auto' }),
  allow_out_over_stock: flag('allowOutOverStock'),
  show_product_note_in_list: flag('showProductNoteInList'),
  show_zero_negative_in_reports: flag('showZeroAndNegativeInReports'),
  expiry_warning_days: (t) => {
    const n = number(t);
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
    const n = number(t);
    return { defaultImprestPeriodId: Number.isFinite(n) ? n : null };
  },
  ui_zoom: (t) => ({ uiZoom: normalizeZoom(t) }),
  stock_qty_precision: (t) => {
    const n = number(t);
    return n === 0 || n === 2 || n === 4 ? { stockQtyPrecision: n } : undefined;
  },
  ...Object.fromEntries(ORGANISATION_KEYS.map(([field, key]) => [key, text(field)])),
  tax_enabled_default: flag('taxEnabledDefault'),
  tax_mode_default: text('taxModeDefault'),
  tax_value_default: (t) => ({ taxValueDefault: Number.isFinite(number(t)) ? number(t) : 0 }),
  discount_enabled_default: flag('discountEnabledDefault'),
  discount_mode_default: text('discountModeDefault'),
  discount_value_default: (t) => ({ discountValueDefault: Number.isFinite(number(t)) ? number(t) : 0 }),
  invoice_adjustments_enabled: flag('invoiceAdjustmentsEnabled'),
  invoice_line_item_notes_enabled: flag('invoiceLineItemNotesEnabled'),
  print_invoice_line_item_notes: flag('printInvoiceLineItemNotes'),
  invoice_account_summary_mode: (t) => ({
    invoiceAccountSummaryMode: t === 'balance' || t === 'summary' ? t : 'none',
  }),
  currency_label: text('currencyLabel'),
  currency_precision: (t) => ({ currencyPrecision: number(t) === 2 ? 2 : 0 }),
  currency_preset: text('currencyPreset'),
  print_theme_color: text('printThemeColor'),
  print_unofficial_page_size: text('printUnofficialPageSize'),
  print_unofficial_orientation: text('printUnofficialOrientation'),
  print_official_page_size: text('printOfficialPageSize'),
  print_official_orientation: text('printOfficialOrientation'),
  print_receipt_width_mm: (t) => ({ printReceiptWidthMm: number(t) === 58 ? 58 : 80 }),
  barcode_label_width_mm: (t) => ({ barcodeLabelWidthMm: number(t) || 40 }),
  barcode_label_height_mm: (t) => ({ barcodeLabelHeightMm: number(t) || 25 }),
  sms_thank_you_template: text('smsThankYouTemplate'),
};

// Keys that take an empty text as a value; every other key leaves its field on null or "".
const EMPTY_ALLOWED = new Set(['auto_backup_path', 'auto_backup_last_run']);

export const FIRST_KEYS = [
  'font_family', 'theme', 'dashboard_layout', 'last_backup', 'draft_qty_input_mode', 'product_code_mode',
  'allow_out_over_stock', 'show_product_note_in_list', 'show_zero_negative_in_reports', 'expiry_warning_days',
  'product_list_column_visibility', 'auto_backup_enabled', 'auto_backup_interval', 'auto_backup_path',
  'auto_backup_last_run', 'close_backup_prompt_enabled', 'hard_delete_manual_payments',
  'require_expense_attachment', 'default_imprest_period_id', 'ui_zoom',
];

export const LATER_KEYS = [
  ...ORGANISATION_KEYS.map(([, key]) => key),
  'tax_enabled_default', 'tax_mode_default', 'tax_value_default', 'discount_enabled_default',
  'discount_mode_default', 'discount_value_default', 'invoice_adjustments_enabled',
  'invoice_line_item_notes_enabled', 'print_invoice_line_item_notes', 'invoice_account_summary_mode',
  'currency_label', 'currency_precision', 'currency_preset', 'print_theme_color', 'print_unofficial_page_size',
  'print_unofficial_orientation', 'print_official_page_size', 'print_official_orientation',
  'print_receipt_width_mm', 'barcode_label_width_mm', 'barcode_label_height_mm', 'sms_thank_you_template',
];

export function applyLoadRule(state: SettingsFields, key: string, value: unknown): Partial<SettingsFields> | undefined {
  if (value === null || value === undefined) return undefined;
  const t = String(value);
  if (t === '' && !EMPTY_ALLOWED.has(key)) return undefined;
  return RULES[key]?.(t, state);
}

// ---- organisation profiles ----

const base36 = (random: () => number, count: number) =>
  Array.from({ length: count }, () => Math.floor(random() * 36).toString(36)).join('');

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

// ---- the persisted copy ----

function readPersisted(env: SettingsEnvironment): Partial<SettingsFields> {
  try {
    const storage = env.storage();
    const raw = storage?.getItem(SETTINGS_STORAGE_KEY) ?? storage?.getItem(OLDER_SETTINGS_STORAGE_KEY) ?? null;
    if (!raw) return {};
    const parsed = JSON.parse(raw);
    if (!parsed || typeof parsed !== 'object' || parsed.version !== 0 || !parsed.state || typeof parsed.state !== 'object') return {};
    const restored: Partial<SettingsFields> = {};
    for (const field of PERSISTED_FIELDS) {
      if (field in parsed.state) (restored as Record<string, unknown>)[field] = parsed.state[field];
    }
    return restored;
  } catch {
    return {};
  }
}

function writePersisted(env: SettingsEnvironment, state: SettingsFields) {
  const copy: Record<string, unknown> = {};
  for (const field of PERSISTED_FIELDS) copy[field] = state[field];
  try {
    env.storage()?.setItem(SETTINGS_STORAGE_KEY, JSON.stringify({ state: copy, version: 0 }));
  } catch {
    // A full or refused local storage only costs the quick start; the back end keeps the settings.
  }
}

function readClientId(env: SettingsEnvironment): string {
  const storage = env.storage();
  try {
    const current = storage?.getItem(CLIENT_ID_KEY);
    if (current) return current;
    const older = storage?.getItem(OLDER_CLIENT_ID_KEY);
    const id = older || `client-${env.now().getTime()}-${base36(env.random, 8)}`;
    storage?.setItem(CLIENT_ID_KEY, id);
    return id;
  } catch {
    return `client-${env.now().getTime()}-${base36(env.random, 8)}`;
  }
}

// ---- the store ----

export function createSettingsStore(env: SettingsEnvironment): StoreApi<SettingsState> {
  const applyZoomLogged = (percent: number) => {
    env.applyZoom(percent / 100).catch((error) => console.error('Error setting webview zoom:', error));
  };

  const store = createStore<SettingsState>()((set, get) => {
    const saveSetting = async (key: string, value: string) => {
      try {
        await env.invoke('set_setting', { key, value });
      } catch (error) {
        console.error('Error saving setting:', error);
      }
    };

    const getSetting = (key: string) => env.invoke<string | null>('get_setting', { key });

    const applyAndSet = (key: string, value: unknown) => {
      const patch = applyLoadRule(get(), key, value);
      if (!patch) return;
      set(patch);
      if ('theme' in patch) env.applyTheme(patch.theme!);
      if ('fontFamily' in patch) env.applyFont(patch.fontFamily!);
      if ('uiZoom' in patch) applyZoomLogged(patch.uiZoom!);
    };

    const makeId = () => newSellerProfileId(env.now(), env.random);

    const backupTo = async (targetPath: string) => {
      await env.invoke('backup_database', { targetPath });
    };

    return {
      ...defaultFields(),
      clientId: '',

      loadSettings: async () => {
        try {
          const first: unknown[] = [];
          for (const key of FIRST_KEYS) first.push(await getSetting(key));
          FIRST_KEYS.forEach((key, i) => applyAndSet(key, first[i]));
          applyAndSet('stock_qty_precision', await getSetting('stock_qty_precision'));
          for (const key of LATER_KEYS) applyAndSet(key, await getSetting(key));

          const state = get();
          if (!state.sellerAddressDetail.trim() && state.sellerAddress.trim()) {
            set({ sellerAddressDetail: state.sellerAddress });
          }

          const storedProfiles = await getSetting('seller_profiles');
          const storedDefaultId = (await getSetting('default_seller_profile_id')) ?? '';
          let profiles = parseSellerProfiles(storedProfiles, makeId);
          if (profiles.length === 0) {
            profiles = [profileFromFields(get(), makeId(), get().sellerName.trim() || 'فروشگاه اصلی')];
            await saveSetting('seller_profiles', JSON.stringify(profiles));
          }
          const active = profiles.find((p) => p.id === storedDefaultId) ?? profiles[0];
          set({ sellerProfiles: profiles, defaultSellerProfileId: active.id, ...fieldsFromProfile(active) });
          if (active.id !== storedDefaultId) await saveSetting('default_seller_profile_id', active.id);

          await get().refreshConnectionStatus();
          get().startConnectionHeartbeat();
          get().startAutoBackupScheduler();
        } catch (error) {
          console.error('Error loading settings:', error);
        }
      },

      saveSetting,

      setTheme: (theme) => {
        set({ theme });
        env.applyTheme(theme);
      },

      setUiZoom: (percent) => {
        const value = normalizeZoom(percent);
        set({ uiZoom: value });
        applyZoomLogged(value);
        void saveSetting('ui_zoom', String(value));
        return value;
      },

      setDashboardLayout: (layout) => set({ dashboardLayout: normalizeDashboardLayout(layout) }),
      setAutoBackupEnabled: (on) => set({ autoBackupEnabled: on === true }),
      setAutoBackupInterval: (interval) => set({ autoBackupInterval: interval === 'weekly' ? 'weekly' : 'daily' }),
      setAutoBackupPath: (path) => set({ autoBackupPath: String(path ?? '').trim() }),
      setCloseBackupPromptEnabled: (on) => set({ closeBackupPromptEnabled: on === true }),
      setHardDeleteManualPayments: (on) => set({ hardDeleteManualPayments: on === true }),
      setRequireExpenseAttachment: (on) => set({ requireExpenseAttachment: on === true }),

      setDefaultImprestPeriodId: async (id) => {
        const n = typeof id === 'number' ? id : number(String(id ?? ''));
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
        await saveSetting('seller_profiles', JSON.stringify(profiles));
        return profile;
      },

      clearAllData: async () => {
        try {
          await env.invoke('clear_all_data');
        } catch (error) {
          throw new Error(`خطا در پاکسازی اطلاعات: ${errorText(error)}`);
        }
        env.reloadPage();
      },

      createSampleData: async () => {
        try {
          return await env.invoke('create_sample_data');
        } catch (error) {
          throw new Error(`خطا در ایجاد داده‌های نمونه: ${errorText(error)}`);
        }
      },

      backupDatabase: async () => {
        try {
          const path = await env.invoke<string | null>('show_save_dialog', { defaultPath: manualBackupName(env.now()) });
          if (!path) return { success: false, message: 'مسیر ذخیره‌سازی انتخاب نشد' };
          await backupTo(path);
          set({ lastBackup: env.now().toISOString() });
          return { success: true, path };
        } catch (error) {
          throw new Error(`خطا در پشتیبان‌گیری: ${errorText(error)}`);
        }
      },

      runAutoBackupIfDue: async (silent = true) => {
        const state = get();
        if (!state.autoBackupEnabled) return { skipped: true, reason: 'disabled' };
        if (!isAutoBackupDue(state.autoBackupLastRun, state.autoBackupInterval, env.now().getTime())) {
          return { skipped: true, reason: 'not_due' };
        }
        try {
          let folder = state.autoBackupPath.trim();
          if (!folder) {
            const dbPath = state.databasePath || (await env.invoke<string>('get_database_path')) || '';
            folder = folderOf(dbPath);
          }
          if (!folder) return { skipped: true, reason: 'path_missing' };
          const path = joinPath(folder, autoBackupName(env.now()));
          await backupTo(path);
          const at = env.now().toISOString();
          set({ lastBackup: at, autoBackupLastRun: at });
          await saveSetting('auto_backup_last_run', at);
          return silent ? { success: true, silent: true } : { success: true, path };
        } catch (error) {
          if (silent) return { skipped: true, reason: 'failed', error: errorText(error) };
          throw new Error(`خطا در پشتیبان‌گیری خودکار: ${errorText(error)}`);
        }
      },

      runExitBackup: async () => {
        try {
          const folder = get().autoBackupPath.trim();
          let path: string | null;
          if (folder) {
            path = joinPath(folder, exitBackupName(env.now()));
          } else {
            path = await env.invoke<string | null>('show_save_dialog', { defaultPath: exitBackupName(env.now()) });
            if (!path) return { skipped: true, reason: 'cancelled' };
          }
          await backupTo(path);
          set({ lastBackup: env.now().toISOString() });
          return { success: true, path };
        } catch (error) {
          return { skipped: true, reason: 'failed', error: errorText(error) };
        }
      },

      restoreDatabase: async () => {
        try {
          const sourcePath = await env.invoke<string | null>('show_open_dialog');
          if (!sourcePath) return { success: false, message: 'فایل انتخاب نشد' };
          await env.invoke('restore_database', { sourcePath });
        } catch (error) {
          throw new Error(`خطا در اتصال دیتابیس: ${errorText(error)}`);
        }
        // The restore has happened: a list that fails to reload afterwards does not undo that.
        await get().refreshConnectionStatus();
        await get().sendConnectionHeartbeat();
        await env.refreshAfterRestore().catch((error) => console.error('Error reloading lists after restore:', error));
        return { success: true };
      },

      refreshConnectionStatus: async () => {
        set({ connectionStatusLoading: true });
        try {
          const status = (await env.invoke<ConnectionStatus | null>('get_connection_status')) ?? {};
          set({
            databasePath: status.database_path ?? '',
            databaseFileExists: status.file_exists === true,
            activeUsers: Number(status.active_users ?? 0) || 0,
            connectionStatusLoading: false,
          });
          return status;
        } catch (error) {
          set({ connectionStatusLoading: false });
          console.error('Error loading connection status:', error);
          return null;
        }
      },

      sendConnectionHeartbeat: async () => {
        try {
          const seen = await env.invoke<number | null>('update_connection_heartbeat', {
            clientId: get().clientId,
            deviceName: env.deviceName(),
          });
          set({ activeUsers: Number(seen ?? 0) || 0 });
        } catch (error) {
          console.error('Error sending heartbeat:', error);
        }
      },

      clearConnectionSession: async () => {
        try {
          await env.invoke('remove_connection_session', { clientId: get().clientId });
        } catch (error) {
          console.error('Error clearing connection session:', error);
        }
      },

      startConnectionHeartbeat: () => {
        if (get().heartbeatIntervalId !== null) return;
        void get().sendConnectionHeartbeat();
        set({ heartbeatIntervalId: env.setInterval(() => void get().sendConnectionHeartbeat(), HEARTBEAT_INTERVAL_MS) });
      },

      stopConnectionHeartbeat: () => {
        const id = get().heartbeatIntervalId;
        if (id !== null) {
          env.clearInterval(id);
          set({ heartbeatIntervalId: null });
        }
        void get().clearConnectionSession();
      },

      startAutoBackupScheduler: () => {
        if (get().autoBackupIntervalId !== null) return;
        void get().runAutoBackupIfDue(true);
        set({ autoBackupIntervalId: env.setInterval(() => void get().runAutoBackupIfDue(true), AUTO_BACKUP_CHECK_MS) });
      },

      stopAutoBackupScheduler: () => {
        const id = get().autoBackupIntervalId;
        if (id !== null) {
          env.clearInterval(id);
          set({ autoBackupIntervalId: null });
        }
      },
    };
  });

  // Restore the persisted copy before the first screen is drawn, then keep it current.
  const restored = readPersisted(env);
  store.setState({ ...restored, clientId: readClientId(env) });
  const initial = store.getState();
  if (restored.theme) env.applyTheme(initial.theme);
  if (initial.uiZoom) applyZoomLogged(normalizeZoom(initial.uiZoom));
  writePersisted(env, initial);
  store.subscribe((state) => writePersisted(env, state));
  return store;
}

// ---- the page's own instance ----

function browserDeviceName(): string {
  if (typeof navigator === 'undefined') return 'Desktop';
  return `${navigator.platform || 'Desktop'} - ${navigator.language || 'unknown'}`;
}

function applyThemeToDocument(theme: Theme) {
  document.documentElement.classList.toggle('dark', theme === 'dark');
}

function applyFontToDocument(font: string) {
  document.documentElement.style.setProperty('--font-family', font);
  document.body.style.fontFamily = font;
}

export const settingsStore = createSettingsStore({
  invoke: invokeCommand,
  storage: () => (typeof window === 'undefined' ? null : window.localStorage),
  now: () => new Date(),
  random: Math.random,
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (id) => clearInterval(id),
  applyZoom: async (factor) => {
    if (hasDesktopBridge()) await setWebviewZoom(factor);
  },
  applyTheme: applyThemeToDocument,
  applyFont: applyFontToDocument,
  reloadPage: () => window.location.reload(),
  deviceName: browserDeviceName,
  refreshAfterRestore: () =>
    Promise.all([useContactsStore.getState().fetchContacts(), useCashflowStore.getState().fetchAll()]),
});

export function useSettingsStore<T>(selector: (state: SettingsState) => T): T {
  return useStore(settingsStore, selector);
}
