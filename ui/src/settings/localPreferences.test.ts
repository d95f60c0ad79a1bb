// @vitest-environment node
import { createSettingsStore } from './settingsStore';
import { OLDER_SETTINGS_STORAGE_KEY, SETTINGS_STORAGE_KEY } from './localPreferences';
import { fakeEnv } from './settingsTestEnv';

describe('the local copy', () => {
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
});

describe('the look', () => {
  test('setUiZoom clamps, applies the factor and saves', async () => {
    const f = fakeEnv();
    const store = createSettingsStore(f.env);
    expect(store.getState().setUiZoom(175)).toBe(150);
    expect(store.getState().setUiZoom('abc')).toBe(100);
    await vi.waitFor(() => expect(f.settings.ui_zoom).toBe('100'));
    expect(f.zooms.slice(-2)).toEqual([1.5, 1]);
  });
});
