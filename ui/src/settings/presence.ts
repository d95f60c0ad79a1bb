// Presence: this page's client id (kept in local storage for good), the heartbeat that tells the
// back end every 5 s that this client is here and answers how many are, and the connection status
// (the open database's path and whether its file exists). The shell polls the shared lists while
// more than one user is active.

import type { PresenceActions, PresenceFields, SettingsEnvironment, SettingsSlice } from './settingsEnvironment';

export const CLIENT_ID_KEY = 'kavandpro-client-id';
export const OLDER_CLIENT_ID_KEY = 'kavand-client-id';

export const HEARTBEAT_INTERVAL_MS = 5_000;

export function presenceDefaults(): Omit<PresenceFields, 'clientId'> {
  return {
    databasePath: '',
    databaseFileExists: false,
    activeUsers: 1,
    selfCounted: false,
    connectionStatusLoading: false,
    heartbeatIntervalId: null,
  };
}

// `count` random characters of 0-9a-z.
export const base36 = (random: () => number, count: number) =>
  Array.from({ length: count }, () => Math.floor(random() * 36).toString(36)).join('');

// The stored client id; else the older product's, copied to our key; else a new one, stored. A
// storage that refuses gives a new id for this page only.
export function readClientId(env: SettingsEnvironment): string {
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

export const createPresence: SettingsSlice<Omit<PresenceFields, 'clientId'> & PresenceActions> = (set, get, env) => ({
  ...presenceDefaults(),

  // Never rejects: a failure is logged and answers null.
  refreshConnectionStatus: async () => {
    set({ connectionStatusLoading: true });
    try {
      const status = await env.invokeCommand('get_connection_status');
      set({
        databasePath: status?.database_path ?? '',
        databaseFileExists: status?.file_exists === true,
        activeUsers: Number(status?.active_users ?? 0) || 0,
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
      const seen = await env.invokeCommand('update_connection_heartbeat', {
        clientId: get().clientId,
        deviceName: env.deviceName(),
      });
      set({ activeUsers: Number(seen ?? 0) || 0, selfCounted: true });
    } catch (error) {
      console.error('Error sending heartbeat:', error);
    }
  },

  clearConnectionSession: async () => {
    try {
      await env.invokeCommand('remove_connection_session', { clientId: get().clientId });
    } catch (error) {
      console.error('Error clearing connection session:', error);
    }
  },

  // A second start while the timer runs changes nothing.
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
    // The session is removed: this page is no longer counted.
    set({ selfCounted: false });
    void get().clearConnectionSession();
  },
});
