// A fake environment for the settings store: the back end's settings in a table, local storage
// in an object, fixed time and randomness, and the timers, zooms and themes it was asked for.

import type { SettingsEnvironment } from './settingsEnvironment';
import type { Handlers } from '../test/fakeBridge';

type Handler = (args: Record<string, unknown>) => unknown;

// The handlers are typed by the command contract, as the fake bridge's are; both of the
// environment's ways to a command reach them.
export function fakeEnv(settings: Record<string, string | null> = {}, stored: Record<string, string> = {}, handlers: Handlers = {}) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const storage: Record<string, string> = { ...stored };
  const intervals: number[] = [];
  const zooms: number[] = [];
  const themes: string[] = [];
  const invoke = async (name: string, args: Record<string, unknown> = {}) => {
    calls.push([name, args]);
    const handler = (handlers as Record<string, Handler | undefined>)[name];
    if (handler) return handler(args);
    if (name === 'get_setting') return settings[args.key as string] ?? null;
    if (name === 'get_settings') return (args.keys as string[]).map((key) => settings[key] ?? null);
    if (name === 'set_setting') { settings[args.key as string] = args.value as string; return null; }
    if (name === 'get_connection_status') return { database_path: '/home/u/.local/share/com.varqesh.app/varqesh.db', file_exists: true, active_users: 1 };
    if (name === 'update_connection_heartbeat') return 1;
    return null;
  };
  const env: SettingsEnvironment = {
    invokeCommand: invoke as SettingsEnvironment['invokeCommand'],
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
    clientMode: false,
  };
  return { env, calls, storage, settings, intervals, zooms, themes };
}

export const namesOf = (calls: Array<[string, Record<string, unknown>]>) => calls.map(([n]) => n);
