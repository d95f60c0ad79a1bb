// The settings store's shapes, shared by the store and the four concerns that build it
// (storedSettings, localPreferences, backups, presence): each concern's fields and actions, the whole
// state they make together, what the store reaches outside itself, and how a concern builds its part.
// The concerns import this file and the store imports the concerns, so that no two of them import
// each other. The organisation keys and the product list's column keys are here too: the stored
// settings' fields are derived from them.

import type { StoreApi } from 'zustand';
import type { ConnectionStatus, SampleDataResult, SettingKey, SettingValues } from '../contract/commands';
import type { CommandArgsOf, CommandName, CommandResult } from '../kit/commandClient';
import type { CurrencyPreset } from './currency';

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
] as const satisfies ReadonlyArray<readonly [string, SettingKey]>;

export type OrganisationField = (typeof ORGANISATION_KEYS)[number][0];
export type OrganisationKey = (typeof ORGANISATION_KEYS)[number][1];
export type SellerProfile = { id: string; title: string } & Record<OrganisationKey, string>;

export const COLUMN_KEYS = ['purchase_price', 'sale_price', 'total_in', 'total_out', 'current_stock', 'reorder_point', 'profit'] as const;
export type ColumnVisibility = Record<(typeof COLUMN_KEYS)[number], boolean>;

export interface StoredSettingsFields extends Record<OrganisationField, string> {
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

// The fields the settings screen sets as the user edits them; it saves their keys itself (saveField).
export type EditedField =
  | OrganisationField | 'currencyLabel' | 'currencyPrecision' | 'printThemeColor'
  | 'printUnofficialPageSize' | 'printUnofficialOrientation' | 'printOfficialPageSize' | 'printOfficialOrientation'
  | 'smsThankYouTemplate';

export interface StoredSettingsActions {
  loadSettings: () => Promise<void>;
  saveSetting: <K extends SettingKey>(key: K, value: SettingValues[K]) => Promise<void>;
  setField: <F extends EditedField>(field: F, value: StoredSettingsFields[F]) => void;
  // Saves one key; an organisation key goes into the active profile as well. Rejects with the
  // back end's text when a save fails, so that the screen can say so.
  saveField: <K extends SettingKey>(key: K, value: SettingValues[K]) => Promise<void>;
  // Sets and saves the preset with the label and decimals it brings; rejects as saveField does.
  setCurrencyPreset: (preset: CurrencyPreset) => Promise<void>;
  setHardDeleteManualPayments: (on: boolean) => void;
  setRequireExpenseAttachment: (on: boolean) => void;
  setDefaultImprestPeriodId: (id: unknown) => Promise<void>;
  saveActiveSellerProfile: (changes: Partial<Record<OrganisationKey, string>>) => Promise<SellerProfile>;
  // The image file chosen for the logo, stamp or signature; null when the dialog was cancelled.
  pickImageFile: () => Promise<string | null>;
  clearAllData: () => Promise<void>;
  // Whether the page was started afresh by clearing all data; true once, for the screen to say so.
  takeClearedNotice: () => boolean;
  // What create_sample_data made: the counts of its records.
  createSampleData: () => Promise<SampleDataResult>;
  // Starts the page afresh, every store with it.
  reloadPage: () => void;
}

// ---- local preferences ----

export type Theme = string;
export type DashboardLayout = 'imprest' | 'calendar';

export interface LocalPreferenceFields {
  theme: Theme;
  fontFamily: string;
  uiZoom: number;
  dashboardLayout: DashboardLayout;
}

export interface LocalPreferenceActions {
  setTheme: (theme: Theme) => void;
  setUiZoom: (percent: unknown) => number;
  setDashboardLayout: (layout: unknown) => void;
}

// ---- backups ----

export interface BackupFields {
  lastBackup: string | null;
  autoBackupEnabled: boolean;
  autoBackupInterval: 'daily' | 'weekly';
  // The folder of the automatic and exit backups; empty means beside the database (automatic)
  // or a save dialog (exit).
  autoBackupPath: string;
  autoBackupLastRun: string;
  closeBackupPromptEnabled: boolean;
  autoBackupIntervalId: ReturnType<typeof setInterval> | null;
}

// What backup_database answers: the archive's path as written (the extension forced to .zip), the
// number of attachment files in it and its size.
export type { BackupResult } from '../contract/commands';

export type BackupAnswer =
  | { success: true; path?: string; attachmentCount?: number; silent?: true }
  | { success: false; message: string }
  | { skipped: true; reason: 'disabled' | 'not_due' | 'path_missing' | 'cancelled' | 'failed'; error?: string };

// What the user is asked before a restore: the file chosen, the time of the backup as its archive's
// description gives it (null for a plain database file or an archive that says none), and the book
// in use now, which the restore keeps where it is. A file that is no backup at all is not asked
// about: `notABackup` holds the back end's sentence that says so, and nothing is restored.
export interface RestoreQuestion {
  sourcePath: string;
  createdAt: string | null;
  currentPath: string;
  notABackup: string | null;
}

// Answers whether to go on with the restore.
export type RestoreConfirm = (question: RestoreQuestion) => Promise<boolean>;

export interface BackupActions {
  setAutoBackupEnabled: (on: boolean) => void;
  setAutoBackupInterval: (interval: unknown) => void;
  setAutoBackupPath: (path: string) => void;
  setCloseBackupPromptEnabled: (on: boolean) => void;
  // The folder chosen for the automatic and exit backups; null when the dialog was cancelled.
  pickBackupFolder: () => Promise<string | null>;
  backupDatabase: () => Promise<BackupAnswer>;
  runAutoBackupIfDue: (silent?: boolean) => Promise<BackupAnswer>;
  runExitBackup: () => Promise<BackupAnswer>;
  // Asks `confirm`, when given, once the file is chosen; a restore the user declines changes nothing,
  // and neither does one of a file that is no backup.
  restoreDatabase: (confirm?: RestoreConfirm) => Promise<BackupAnswer>;
  // Starts the 30-minute check, except on a PC in client mode (env.clientMode).
  startAutoBackupScheduler: () => void;
  stopAutoBackupScheduler: () => void;
}

// ---- presence ----

export interface PresenceFields {
  clientId: string;
  databasePath: string;
  databaseFileExists: boolean;
  activeUsers: number;
  // A heartbeat has answered: `activeUsers` counts this page too (the connection's state read
  // before it counts the others alone).
  selfCounted: boolean;
  connectionStatusLoading: boolean;
  heartbeatIntervalId: ReturnType<typeof setInterval> | null;
}

export interface PresenceActions {
  refreshConnectionStatus: () => Promise<ConnectionStatus | null>;
  sendConnectionHeartbeat: () => Promise<void>;
  clearConnectionSession: () => Promise<void>;
  startConnectionHeartbeat: () => void;
  stopConnectionHeartbeat: () => void;
}

// ---- the whole state ----

export type SettingsFields = StoredSettingsFields & LocalPreferenceFields & BackupFields & PresenceFields;
export type SettingsActions = StoredSettingsActions & LocalPreferenceActions & BackupActions & PresenceActions;
export type SettingsState = SettingsFields & SettingsActions;

// What the store reaches outside itself; the tests put fakes in.
export interface SettingsEnvironment {
  // Runs a command of the program's contract, its parameters and answer typed by it.
  invokeCommand: <K extends CommandName>(name: K, ...args: CommandArgsOf<K>) => Promise<CommandResult<K>>;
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
  // The page works on a LAN server's book (client mode): the book it shows is not this PC's own, so
  // nothing here backs up this PC's book in its name; its backups are the server PC's.
  clientMode: boolean;
}

// How each concern builds its part of the state: the store's own set and get, and the environment.
export type SettingsSlice<T> = (
  set: StoreApi<SettingsState>['setState'],
  get: StoreApi<SettingsState>['getState'],
  env: SettingsEnvironment,
) => T;
