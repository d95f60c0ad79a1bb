import {
  createSettingsStore, type SettingsEnvironment, SETTINGS_STORAGE_KEY, OLDER_SETTINGS_STORAGE_KEY,
  CLIENT_ID_KEY, OLDER_CLIENT_ID_KEY, HEARTBEAT_INTERVAL_MS, AUTO_BACKUP_CHECK_MS,
} from './settingsStore';
import { autoBackupName, exitBackupName, folderOf, isAutoBackupDue, joinPath, manualBackupName } from '../shell/backupFiles';

type Handler = (args: Record<string, unknown>) => unknown;

function fakeEnv(settings: Record<string, string | null> = {}, stored: Record<string, string> = {}, handlers: Record<string, Handler> = {}) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const storage: Record<string, string> = { ...stored };
  const intervals: number[] = [];
  const zooms: number[] = [];
  const themes: string[] = [];
  const env: SettingsEnvironment = {
    invoke: (async (name: string, args: Record<string, unknown> = {}) => {
      calls.push([name, args]);
      if (handlers[name]) return handlers[name](args);
      if (name === 'get_setting') return settings[args.key as string] ?? null;
      if (name === 'set_setting') { settings[args.key as string] = args.value as string; return null; }
      if (name === 'get_connection_status') return { database_path: '/home/u/.local/share/com.varqesh.app/varqesh.db', file_exists: true, active_users: 1 };
      if (name === 'update_connection_heartbeat') return 1;
      return null;
    }) as SettingsEnvironment['invoke'],
    storage: () => ({
      getItem: (k) => storage[k] ?? null,
      setItem: (k, v) => { storage[k] = v; },
      removeItem: (k) => { delete storage[k]; },
    }),
    now: () => new Date(2024, 6, 22, 9, 5, 7),
    random: () => 0.5,
    setInterval: ((_fn: () => void, ms: number) => { intervals.push(ms); return intervals.length as never; }) as SettingsEnvironment['setInterval'],
    clearInterval: () => {},
    applyZoom: async (f) => { zooms.push(f); },
    applyTheme: (t) => { themes.push(t); },
    applyFont: () => {},
    reloadPage: () => {},
    deviceName: () => 'Linux x86_64 - fa-IR',
    refreshAfterRestore: async () => {},
  };
  return { env, calls, storage, settings, intervals, zooms, themes };
}

const namesOf = (calls: Array<[string, Record<string, unknown>]>) => calls.map(([n]) => n);

describe('loadSettings', () => {
  test('a fresh database keeps the defaults, makes one profile and starts both timers', async () => {
    const f = fakeEnv();
    const store = createSettingsStore(f.env);
    await store.getState().loadSettings();
    const s = store.getState();
    expect([s.theme, s.uiZoom, s.currencyLabel, s.closeBackupPromptEnabled, s.expiryWarningDays]).toEqual(['light', 100, 'تومان', true, 30]);
    expect(s.sellerProfiles).toHaveLength(1);
    expect(s.sellerProfiles[0].title).toBe('فروشگاه اصلی');
    expect(s.defaultSellerProfileId).toBe(s.sellerProfiles[0].id);
    expect(JSON.parse(f.settings.seller_profiles!)).toEqual(s.sellerProfiles);
    expect(f.settings.default_seller_profile_id).toBe(s.sellerProfiles[0].id);
    expect(f.intervals).toEqual([HEARTBEAT_INTERVAL_MS, AUTO_BACKUP_CHECK_MS]);
    expect(namesOf(f.calls)).toContain('update_connection_heartbeat');
    expect(s.databasePath).toBe('/home/u/.local/share/com.varqesh.app/varqesh.db');
    // one get_setting per key, one after another, the first keys first
    const keys = f.calls.filter(([n]) => n === 'get_setting').map(([, a]) => a.key);
    expect(keys.slice(0, 3)).toEqual(['font_family', 'theme', 'dashboard_layout']);
    expect(keys.slice(-2)).toEqual(['seller_profiles', 'default_seller_profile_id']);
    expect(new Set(keys).size).toBe(keys.length);
  });

  test.each([
    ['ui_zoom', '300', 'uiZoom', 150],
    ['ui_zoom', '64.4', 'uiZoom', 70],
    ['ui_zoom', '112.6', 'uiZoom', 113],
    ['ui_zoom', 'big', 'uiZoom', 100],
    ['expiry_warning_days', '0', 'expiryWarningDays', 30],
    ['expiry_warning_days', '5000', 'expiryWarningDays', 30],
    ['expiry_warning_days', '44.6', 'expiryWarningDays', 45],
    ['stock_qty_precision', '3', 'stockQtyPrecision', 2],
    ['stock_qty_precision', '4', 'stockQtyPrecision', 4],
    ['auto_backup_enabled', 'true', 'autoBackupEnabled', true],
    ['close_backup_prompt_enabled', 'no', 'closeBackupPromptEnabled', false],
    ['close_backup_prompt_enabled', '', 'closeBackupPromptEnabled', true],
    ['auto_backup_interval', 'monthly', 'autoBackupInterval', 'daily'],
    ['auto_backup_interval', 'weekly', 'autoBackupInterval', 'weekly'],
    ['dashboard_layout', 'kanban', 'dashboardLayout', 'imprest'],
    ['default_imprest_period_id', '7', 'defaultImprestPeriodId', 7],
    ['default_imprest_period_id', 'x', 'defaultImprestPeriodId', null],
    ['currency_precision', '2', 'currencyPrecision', 2],
    ['currency_precision', '3', 'currencyPrecision', 0],
    ['print_receipt_width_mm', '58', 'printReceiptWidthMm', 58],
    ['barcode_label_width_mm', '0', 'barcodeLabelWidthMm', 40],
    ['tax_value_default', 'abc', 'taxValueDefault', 0],
    ['invoice_account_summary_mode', 'balance', 'invoiceAccountSummaryMode', 'balance'],
    ['invoice_account_summary_mode', 'other', 'invoiceAccountSummaryMode', 'none'],
    ['theme', 'dark', 'theme', 'dark'],
  ])('stored %s = %j loads %s as %j', async (key, value, field, expected) => {
    const f = fakeEnv({ [key]: value });
    const store = createSettingsStore(f.env);
    await store.getState().loadSettings();
    expect((store.getState() as unknown as Record<string, unknown>)[field]).toEqual(expected);
  });

  test('the backup folder and last run take an empty text', async () => {
    const f = fakeEnv({ auto_backup_path: '', auto_backup_last_run: '' });
    const store = createSettingsStore(f.env);
    store.setState({ autoBackupPath: '/old', autoBackupLastRun: '2024-01-01T00:00:00.000Z' });
    await store.getState().loadSettings();
    expect([store.getState().autoBackupPath, store.getState().autoBackupLastRun]).toEqual(['', '']);
  });

  test('column visibility takes only true or false members', async () => {
    const f = fakeEnv({ product_list_column_visibility: '{"profit":false,"sale_price":"no","extra":false}' });
    const store = createSettingsStore(f.env);
    await store.getState().loadSettings();
    expect(store.getState().productListColumnVisibility).toMatchObject({ profit: false, sale_price: true });
    expect(store.getState().productListColumnVisibility).not.toHaveProperty('extra');
  });

  test('a default profile id that names no profile selects the first one and is rewritten', async () => {
    const profiles = [{ id: 'seller-1', title: 'الف', seller_name: 'شرکت الف' }, { id: 'seller-2', seller_name: 'شرکت ب' }];
    const f = fakeEnv({ seller_profiles: JSON.stringify(profiles), default_seller_profile_id: 'seller-9', seller_name: 'stale' });
    const store = createSettingsStore(f.env);
    await store.getState().loadSettings();
    const s = store.getState();
    expect(s.defaultSellerProfileId).toBe('seller-1');
    expect(s.sellerName).toBe('شرکت الف'); // the active profile replaces the loaded field
    expect(s.sellerProfiles[1].title).toBe('شرکت ب');
    expect(f.settings.default_seller_profile_id).toBe('seller-1');
  });

  test('invalid profile JSON is replaced by one profile made from the loaded fields', async () => {
    const f = fakeEnv({ seller_profiles: '{not json', seller_name: 'تعاونی', seller_address: 'تهران' });
    const store = createSettingsStore(f.env);
    await store.getState().loadSettings();
    const s = store.getState();
    expect(s.sellerProfiles).toHaveLength(1);
    expect(s.sellerProfiles[0]).toMatchObject({ title: 'تعاونی', seller_name: 'تعاونی', seller_address_detail: 'تهران' });
  });

  test('a failing read stops the sequence, keeps what was applied and starts no timer', async () => {
    const f = fakeEnv({ theme: 'dark', currency_label: 'ریال' }, {}, {
      get_setting: (a) => {
        if (a.key === 'seller_name') throw 'Authentication required';
        return ({ theme: 'dark', currency_label: 'ریال' } as Record<string, string>)[a.key as string] ?? null;
      },
    });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const store = createSettingsStore(f.env);
    await store.getState().loadSettings();
    expect(store.getState().theme).toBe('dark');
    expect(store.getState().currencyLabel).toBe('تومان');
    expect(f.intervals).toEqual([]);
    expect(errors).toHaveBeenCalledWith('Error loading settings:', 'Authentication required');
    errors.mockRestore();
  });
});

describe('persisted copy and client id', () => {
  test('only the kept fields are written, as {state, version: 0}, after every change', () => {
    const f = fakeEnv();
    const store = createSettingsStore(f.env);
    store.getState().setTheme('dark');
    store.setState({ currencyLabel: 'ریال', databasePath: '/x' });
    const copy = JSON.parse(f.storage[SETTINGS_STORAGE_KEY]);
    expect(copy.version).toBe(0);
    expect(copy.state.theme).toBe('dark');
    expect(copy.state).not.toHaveProperty('currencyLabel');
    expect(copy.state).not.toHaveProperty('databasePath');
    expect(copy.state).not.toHaveProperty('heartbeatIntervalId');
  });

  test.each([
    ['current key', { [SETTINGS_STORAGE_KEY]: JSON.stringify({ state: { theme: 'dark', uiZoom: 120 }, version: 0 }) }, 'dark', 120],
    ['older key', { [OLDER_SETTINGS_STORAGE_KEY]: JSON.stringify({ state: { theme: 'dark', uiZoom: 90 }, version: 0 }) }, 'dark', 90],
    ['current over older', {
      [SETTINGS_STORAGE_KEY]: JSON.stringify({ state: { uiZoom: 110 }, version: 0 }),
      [OLDER_SETTINGS_STORAGE_KEY]: JSON.stringify({ state: { uiZoom: 90 }, version: 0 }) }, 'light', 110],
    ['not JSON', { [SETTINGS_STORAGE_KEY]: '{oops' }, 'light', 100],
    ['another version', { [SETTINGS_STORAGE_KEY]: JSON.stringify({ state: { theme: 'dark' }, version: 1 }) }, 'light', 100],
  ])('restores from the %s', (_name, stored, theme, zoom) => {
    const f = fakeEnv({}, stored);
    const store = createSettingsStore(f.env);
    expect([store.getState().theme, store.getState().uiZoom]).toEqual([theme, zoom]);
    expect(f.zooms).toEqual([zoom / 100]);
  });

  test.each([
    ['kept', { [CLIENT_ID_KEY]: 'client-a', [OLDER_CLIENT_ID_KEY]: 'client-b' }, 'client-a'],
    ['copied from the older key', { [OLDER_CLIENT_ID_KEY]: 'client-b' }, 'client-b'],
  ])('client id %s', (_n, stored, expected) => {
    const f = fakeEnv({}, stored);
    expect(createSettingsStore(f.env).getState().clientId).toBe(expected);
    expect(f.storage[CLIENT_ID_KEY]).toBe(expected);
  });

  test('a client id is generated and stored when none exists', () => {
    const f = fakeEnv();
    const id = createSettingsStore(f.env).getState().clientId;
    expect(id).toMatch(/^client-\d+-[0-9a-z]{8}$/);
    expect(f.storage[CLIENT_ID_KEY]).toBe(id);
  });
});

describe('actions', () => {
  test('setUiZoom clamps, applies the factor and saves', async () => {
    const f = fakeEnv();
    const store = createSettingsStore(f.env);
    expect(store.getState().setUiZoom(175)).toBe(150);
    expect(store.getState().setUiZoom('abc')).toBe(100);
    await Promise.resolve();
    expect(f.zooms.slice(-2)).toEqual([1.5, 1]);
    expect(f.settings.ui_zoom).toBe('100');
  });

  test.each([[5, '5'], [0, ''], [-3, ''], ['x', ''], [Infinity, '']])('default imprest period %j saves %j', async (id, saved) => {
    const f = fakeEnv();
    const store = createSettingsStore(f.env);
    await store.getState().setDefaultImprestPeriodId(id);
    expect(f.settings.default_imprest_period_id).toBe(saved);
  });

  test('a failing save is logged and swallowed', async () => {
    const f = fakeEnv({}, {}, { set_setting: () => { throw 'disk full'; } });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(createSettingsStore(f.env).getState().saveSetting('a', 'b')).resolves.toBeUndefined();
    expect(errors).toHaveBeenCalledWith('Error saving setting:', 'disk full');
    errors.mockRestore();
  });

  test('clear and sample data reject with their Persian prefixes', async () => {
    const f = fakeEnv({}, {}, { clear_all_data: () => { throw 'locked'; }, create_sample_data: () => { throw 'not empty'; } });
    const store = createSettingsStore(f.env);
    await expect(store.getState().clearAllData()).rejects.toThrow('خطا در پاکسازی اطلاعات: locked');
    await expect(store.getState().createSampleData()).rejects.toThrow('خطا در ایجاد داده‌های نمونه: not empty');
  });
});

describe('backups', () => {
  const now = new Date(2024, 6, 22, 9, 5, 7).getTime();
  const hour = 3_600_000;

  test.each([
    ['', 'daily', true],
    ['not a time', 'daily', true],
    [new Date(now - 24 * hour + 60_000).toISOString(), 'daily', false],
    [new Date(now - 24 * hour).toISOString(), 'daily', true],
    [new Date(now - 6 * 24 * hour).toISOString(), 'weekly', false],
    [new Date(now - 7 * 24 * hour).toISOString(), 'weekly', true],
    [new Date(now + hour).toISOString(), 'daily', false],
  ] as const)('last run %j on a %s schedule: due %s', (lastRun, interval, due) => {
    expect(isAutoBackupDue(lastRun, interval, now)).toBe(due);
  });

  test('file names and folders', () => {
    const at = new Date(2024, 0, 5, 7, 8, 9);
    expect(autoBackupName(at)).toBe('Varqesh_auto_20240105_070809.zip');
    expect(exitBackupName(at)).toBe('Varqesh_20240105_070809.zip');
    expect(manualBackupName(new Date(Date.UTC(2024, 0, 5, 23, 0, 0)))).toBe('varqesh_backup_2024-01-05.zip');
    expect(joinPath(' C:\\Backups\\ ', 'a.zip')).toBe('C:\\Backups\\a.zip');
    expect(joinPath('/home/u/b//', 'a.zip')).toBe('/home/u/b/a.zip');
    expect(joinPath('  ', 'a.zip')).toBe('a.zip');
    expect(folderOf('C:\\Data\\varqesh.db')).toBe('C:\\Data');
    expect(folderOf('/home/u/varqesh.db')).toBe('/home/u');
    expect(folderOf('/varqesh.db')).toBe('');
    expect(folderOf('varqesh.db')).toBe('');
  });

  test.each([
    [{ autoBackupEnabled: false }, { skipped: true, reason: 'disabled' }],
    [{ autoBackupEnabled: true, autoBackupLastRun: new Date(now - hour).toISOString() }, { skipped: true, reason: 'not_due' }],
    [{ autoBackupEnabled: true, databasePath: 'varqesh.db' }, { skipped: true, reason: 'path_missing' }],
  ])('automatic backup with %j answers %j without a backup', async (state, answer) => {
    const f = fakeEnv({}, {}, { get_database_path: () => '' });
    const store = createSettingsStore(f.env);
    store.setState(state);
    expect(await store.getState().runAutoBackupIfDue()).toEqual(answer);
    expect(namesOf(f.calls)).not.toContain('backup_database');
  });

  test('automatic backup without a folder writes beside a database in a Windows folder', async () => {
    const f = fakeEnv();
    const store = createSettingsStore(f.env);
    store.setState({ autoBackupEnabled: true, databasePath: 'D:\\Office\\varqesh.db' });
    expect(await store.getState().runAutoBackupIfDue(false)).toEqual({ success: true, path: 'D:\\Office\\Varqesh_auto_20240722_090507.zip' });
    expect(f.settings.auto_backup_last_run).toBe(new Date(now).toISOString());
    expect(store.getState().lastBackup).toBe(new Date(now).toISOString());
  });

  test('a silent automatic backup that fails answers, a loud one rejects', async () => {
    const f = fakeEnv({}, {}, { backup_database: () => { throw 'no space'; } });
    const store = createSettingsStore(f.env);
    store.setState({ autoBackupEnabled: true, autoBackupPath: '/b' });
    expect(await store.getState().runAutoBackupIfDue()).toEqual({ skipped: true, reason: 'failed', error: 'no space' });
    await expect(store.getState().runAutoBackupIfDue(false)).rejects.toThrow('خطا در پشتیبان‌گیری خودکار: no space');
  });

  test.each([
    ['/b', null, { success: true, path: '/b/Varqesh_20240722_090507.zip' }, true],
    ['', null, { skipped: true, reason: 'cancelled' }, false],
    ['', '/chosen.zip', { success: true, path: '/chosen.zip' }, true],
  ])('exit backup with folder %j and dialog answer %j', async (folder, dialog, answer, backedUp) => {
    const f = fakeEnv({}, {}, { show_save_dialog: () => dialog });
    const store = createSettingsStore(f.env);
    store.setState({ autoBackupPath: folder });
    expect(await store.getState().runExitBackup()).toEqual(answer);
    expect(namesOf(f.calls).includes('backup_database')).toBe(backedUp);
  });

  test('a failed exit backup answers and never rejects', async () => {
    const f = fakeEnv({}, {}, { backup_database: () => { throw 'disk gone'; } });
    const store = createSettingsStore(f.env);
    store.setState({ autoBackupPath: '/b' });
    expect(await store.getState().runExitBackup()).toEqual({ skipped: true, reason: 'failed', error: 'disk gone' });
  });

  test('manual backup proposes the dated name and reports a cancelled dialog', async () => {
    const f = fakeEnv({}, {}, { show_save_dialog: () => null });
    const store = createSettingsStore(f.env);
    expect(await store.getState().backupDatabase()).toEqual({ success: false, message: 'مسیر ذخیره‌سازی انتخاب نشد' });
    expect(f.calls[0]).toEqual(['show_save_dialog', { defaultPath: manualBackupName(new Date(now)) }]);
  });

  test('restore succeeds even when the lists fail to reload afterwards', async () => {
    const f = fakeEnv({}, {}, { show_open_dialog: () => '/b/x.zip' });
    f.env.refreshAfterRestore = async () => { throw 'get_contacts failed'; };
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const store = createSettingsStore(f.env);
    expect(await store.getState().restoreDatabase()).toEqual({ success: true });
    expect(f.calls.find(([n]) => n === 'restore_database')![1]).toEqual({ sourcePath: '/b/x.zip' });
    errors.mockRestore();
  });
});

describe('presence', () => {
  test('the heartbeat starts once, sends the client and device, and stopping clears the session', async () => {
    const f = fakeEnv({}, { [CLIENT_ID_KEY]: 'client-x' }, { update_connection_heartbeat: () => 3 });
    const store = createSettingsStore(f.env);
    store.getState().startConnectionHeartbeat();
    store.getState().startConnectionHeartbeat();
    await Promise.resolve();
    expect(f.intervals).toEqual([HEARTBEAT_INTERVAL_MS]);
    expect(f.calls[0]).toEqual(['update_connection_heartbeat', { clientId: 'client-x', deviceName: 'Linux x86_64 - fa-IR' }]);
    expect(store.getState().activeUsers).toBe(3);
    store.getState().stopConnectionHeartbeat();
    expect(store.getState().heartbeatIntervalId).toBeNull();
    expect(f.calls.at(-1)).toEqual(['remove_connection_session', { clientId: 'client-x' }]);
  });
});
