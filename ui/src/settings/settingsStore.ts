// The page's settings store: one state put together from four concerns, each in a file of its own.
//   storedSettings.ts    the back end's key/value settings mirrored into typed fields, and their load
//   localPreferences.ts  the subset kept in local storage (theme, zoom, font, switches), so that the
//                        page starts with the last known look before the back end answers
//   backups.ts           the backup actions and the automatic-backup check every 30 min
//   presence.ts          this page's client id, the heartbeat every 5 s and the count of active users
// They share one state because the load of the settings fills fields of all four, and because the
// local copy is one stored text for all of them.

import { createStore, useStore, type StoreApi } from 'zustand';
import { hasDesktopBridge, invokeCommand, networkMode } from '../kit/commandClient';
import { setWebviewZoom } from '../kit/desktopShell';
import { createStoredSettings, storedSettingsDefaults } from './storedSettings';
import {
  applyRestoredLook, createLocalPreferences, keepLocalCopy, localPreferenceDefaults, readLocalCopy,
} from './localPreferences';
import { backupDefaults, createBackups } from './backups';
import { createPresence, presenceDefaults, readClientId } from './presence';
import type { SettingsEnvironment, SettingsFields, SettingsState, Theme } from './settingsEnvironment';

export type {
  BackupAnswer, DashboardLayout, SettingsEnvironment, SettingsFields, SettingsState, Theme,
} from './settingsEnvironment';

export function defaultFields(): Omit<SettingsFields, 'clientId'> {
  return { ...localPreferenceDefaults(), ...backupDefaults(), ...presenceDefaults(), ...storedSettingsDefaults() };
}

export function createSettingsStore(env: SettingsEnvironment): StoreApi<SettingsState> {
  const store = createStore<SettingsState>()((set, get) => ({
    ...createStoredSettings(set, get, env),
    ...createLocalPreferences(set, get, env),
    ...createBackups(set, get, env),
    ...createPresence(set, get, env),
    clientId: '',
  }));

  // Restore the local copy before the first screen is drawn, then keep it current.
  const restored = readLocalCopy(env);
  store.setState({ ...restored, clientId: readClientId(env) });
  applyRestoredLook(env, restored, store.getState());
  keepLocalCopy(env, store);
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

// The lists a restore changes belong to other areas. The shell names them when it starts
// (frame/listRefresh.ts), so that this store needs none of their stores.
let listsAfterRestore: () => Promise<unknown> = async () => {};

export function setListsAfterRestore(refresh: () => Promise<unknown>) {
  listsAfterRestore = refresh;
}

export const settingsStore = createSettingsStore({
  invokeCommand,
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
  refreshAfterRestore: () => listsAfterRestore(),
  clientMode: networkMode === 'client',
});

export function useSettingsStore<T>(selector: (state: SettingsState) => T): T {
  return useStore(settingsStore, selector);
}
