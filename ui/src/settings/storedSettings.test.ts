// @vitest-environment node
import { createSettingsStore } from './settingsStore';
import { AUTO_BACKUP_CHECK_MS } from './backups';
import { HEARTBEAT_INTERVAL_MS } from './presence';
import { fakeEnv, namesOf } from './settingsTestEnv';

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
    // every key in one read, beside the state of the connection, both asked for before anything is
    // saved (a save holds the book for its commit, and the first screen waits for both); no key
    // read alone
    expect(namesOf(f.calls).filter((n) => n.startsWith('get_setting'))).toEqual(['get_settings']);
    expect(namesOf(f.calls).slice(0, 3)).toEqual(['get_connection_status', 'get_settings', 'set_setting']);
    const keys = f.calls[1][1].keys as string[];
    expect(keys.slice(0, 3)).toEqual(['font_family', 'theme', 'dashboard_layout']);
    expect(keys.slice(-2)).toEqual(['seller_profiles', 'default_seller_profile_id']);
    expect(keys).toHaveLength(61);
    expect(new Set(keys).size).toBe(keys.length);
  });

  test('the whole load reaches the screens as one change of the store', async () => {
    const f = fakeEnv({ theme: 'dark', ui_zoom: '120', currency_label: 'ریال', seller_name: 'تعاونی' });
    const store = createSettingsStore(f.env);
    const changes: string[] = [];
    store.subscribe((s, before) => {
      if (s.theme !== before.theme || s.currencyLabel !== before.currencyLabel) changes.push(`${s.theme} ${s.currencyLabel}`);
    });
    await store.getState().loadSettings();
    expect(changes).toEqual(['dark ریال']);
    expect(store.getState()).toMatchObject({ uiZoom: 120, sellerName: 'تعاونی', sellerProfiles: [{ title: 'تعاونی' }] });
    // the restored zoom when the store was made, then the loaded one
    expect([f.themes, f.zooms]).toEqual([['dark'], [1, 1.2]]);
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

  test('an empty last backup in the book shows none, not the time the local copy kept of another book', async () => {
    const kept = JSON.stringify({ state: { lastBackup: '2024-01-01T00:00:00.000Z' }, version: 0 });
    const f = fakeEnv({ last_backup: '' }, { 'kavandpro-settings': kept });
    const store = createSettingsStore(f.env);
    expect(store.getState().lastBackup).toBe('2024-01-01T00:00:00.000Z');
    await store.getState().loadSettings();
    expect(store.getState().lastBackup).toBeNull();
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

  test('a failing read leaves every field as it was and starts no timer', async () => {
    const f = fakeEnv({ theme: 'dark', currency_label: 'ریال' }, {}, {
      get_settings: () => {
        throw 'Authentication required';
      },
    });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const store = createSettingsStore(f.env);
    await store.getState().loadSettings();
    expect(store.getState().theme).toBe('light');
    expect(store.getState().currencyLabel).toBe('تومان');
    expect(store.getState().sellerProfiles).toEqual([]);
    expect(f.intervals).toEqual([]);
    expect(namesOf(f.calls)).toEqual(['get_connection_status', 'get_settings']);
    expect(errors).toHaveBeenCalledWith('Error loading settings:', 'Authentication required');
    errors.mockRestore();
  });
});

describe('actions', () => {
  test.each([[5, '5'], [0, ''], [-3, ''], ['x', ''], [Infinity, '']])('default imprest period %j saves %j', async (id, saved) => {
    const f = fakeEnv();
    const store = createSettingsStore(f.env);
    await store.getState().setDefaultImprestPeriodId(id);
    expect(f.settings.default_imprest_period_id).toBe(saved);
  });

  test('a failing save is logged and swallowed', async () => {
    const f = fakeEnv({}, {}, { set_setting: () => { throw 'disk full'; } });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(createSettingsStore(f.env).getState().saveSetting('theme', 'dark')).resolves.toBeUndefined();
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

describe('the settings screen\'s saves', () => {
  const saved = (f: ReturnType<typeof fakeEnv>) => f.calls.filter(([n]) => n === 'set_setting').map(([, a]) => a.key);

  test('an organisation key is saved and also goes into the active profile', async () => {
    const f = fakeEnv();
    const store = createSettingsStore(f.env);
    await store.getState().loadSettings();
    f.calls.length = 0;
    store.getState().setField('sellerName', 'دفتر مرکزی');
    store.getState().saveField('seller_name', 'دفتر مرکزی');
    await vi.waitFor(() => expect(saved(f)).toEqual(['seller_name', 'seller_profiles']));
    expect(JSON.parse(f.settings.seller_profiles!)[0].seller_name).toBe('دفتر مرکزی');
    expect(store.getState().sellerName).toBe('دفتر مرکزی');
  });

  test('any other key is saved alone', async () => {
    const f = fakeEnv();
    const store = createSettingsStore(f.env);
    store.getState().saveField('print_theme_color', '#aa0000');
    await vi.waitFor(() => expect(saved(f)).toEqual(['print_theme_color']));
    expect(f.settings.print_theme_color).toBe('#aa0000');
  });
});
