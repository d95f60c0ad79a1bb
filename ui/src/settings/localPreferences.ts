// The local preferences: the look of the page (theme, font, zoom, dashboard layout), and the local
// copy of the settings in local storage. The copy holds a fixed subset of the fields of every
// concern, written as {state, version: 0} after every change, so that the next start shows the
// last known theme, zoom and switches before the back end answers. The back end stays the source:
// the load of the settings overwrites what the copy restored.

import type { StoreApi } from 'zustand';
import type {
  DashboardLayout, LocalPreferenceActions, LocalPreferenceFields, SettingsEnvironment, SettingsFields, SettingsSlice,
  SettingsState,
} from './settingsEnvironment';

export const SETTINGS_STORAGE_KEY = 'kavandpro-settings';
export const OLDER_SETTINGS_STORAGE_KEY = 'kavand-settings';

export function localPreferenceDefaults(): LocalPreferenceFields {
  return { theme: 'light', fontFamily: 'Vazirmatn FD', uiZoom: 100, dashboardLayout: 'imprest' };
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

// A stored or typed number text; blanks are no number.
export const numberOf = (t: string) => (t.trim() === '' ? NaN : Number(t));

export function normalizeZoom(value: unknown): number {
  const n = typeof value === 'number' ? value : numberOf(String(value ?? ''));
  if (!Number.isFinite(n)) return 100;
  return Math.min(150, Math.max(70, Math.round(n)));
}

export function normalizeDashboardLayout(value: unknown): DashboardLayout {
  return value === 'calendar' ? 'calendar' : 'imprest';
}

// Hands the zoom to the window; a refusal costs only the zoom, so it is logged.
function applyZoom(env: SettingsEnvironment, percent: number) {
  env.applyZoom(percent / 100).catch((error) => console.error('Error setting webview zoom:', error));
}

// Shows the theme, font and zoom of a loaded patch at once.
export function applyLook(env: SettingsEnvironment, patch: Partial<SettingsFields>) {
  if ('theme' in patch) env.applyTheme(patch.theme!);
  if ('fontFamily' in patch) env.applyFont(patch.fontFamily!);
  if ('uiZoom' in patch) applyZoom(env, patch.uiZoom!);
}

export const createLocalPreferences: SettingsSlice<LocalPreferenceFields & LocalPreferenceActions> = (set, get, env) => ({
  ...localPreferenceDefaults(),

  setTheme: (theme) => {
    set({ theme });
    env.applyTheme(theme);
  },

  setUiZoom: (percent) => {
    const value = normalizeZoom(percent);
    set({ uiZoom: value });
    applyZoom(env, value);
    void get().saveSetting('ui_zoom', String(value));
    return value;
  },

  setDashboardLayout: (layout) => set({ dashboardLayout: normalizeDashboardLayout(layout) }),
});

// ---- the local copy ----

// The kept fields of the stored copy (the current key, else the older product's); nothing when the
// copy is missing, unreadable or of another version.
export function readLocalCopy(env: SettingsEnvironment): Partial<SettingsFields> {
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

function writeLocalCopy(env: SettingsEnvironment, state: SettingsFields) {
  const copy: Record<string, unknown> = {};
  for (const field of PERSISTED_FIELDS) copy[field] = state[field];
  try {
    env.storage()?.setItem(SETTINGS_STORAGE_KEY, JSON.stringify({ state: copy, version: 0 }));
  } catch {
    // A full or refused local storage only costs the quick start; the back end keeps the settings.
  }
}

// Shows a restored theme, and the zoom the store now holds.
export function applyRestoredLook(env: SettingsEnvironment, restored: Partial<SettingsFields>, state: SettingsFields) {
  if (restored.theme) env.applyTheme(state.theme);
  if (state.uiZoom) applyZoom(env, normalizeZoom(state.uiZoom));
}

// Writes the copy now and after every change of the store.
export function keepLocalCopy(env: SettingsEnvironment, store: StoreApi<SettingsState>) {
  writeLocalCopy(env, store.getState());
  store.subscribe((state) => writeLocalCopy(env, state));
}
