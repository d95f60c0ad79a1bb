// @vitest-environment node
import { createSettingsStore } from './settingsStore';
import { CLIENT_ID_KEY, HEARTBEAT_INTERVAL_MS, OLDER_CLIENT_ID_KEY } from './presence';
import { fakeEnv } from './settingsTestEnv';

describe('client id', () => {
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

describe('presence', () => {
  test('the heartbeat starts once, sends the client and device, and stopping clears the session', async () => {
    const f = fakeEnv({}, { [CLIENT_ID_KEY]: 'client-x' }, { update_connection_heartbeat: () => 3 });
    const store = createSettingsStore(f.env);
    store.getState().startConnectionHeartbeat();
    store.getState().startConnectionHeartbeat();
    await vi.waitFor(() => expect(store.getState().activeUsers).toBe(3));
    expect(f.intervals).toEqual([HEARTBEAT_INTERVAL_MS]);
    expect(f.calls[0]).toEqual(['update_connection_heartbeat', { clientId: 'client-x', deviceName: 'Linux x86_64 - fa-IR' }]);
    store.getState().stopConnectionHeartbeat();
    expect(store.getState().heartbeatIntervalId).toBeNull();
    expect(f.calls.at(-1)).toEqual(['remove_connection_session', { clientId: 'client-x' }]);
  });
});
