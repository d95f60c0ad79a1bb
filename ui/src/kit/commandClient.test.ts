import {
  createCommandClient, localOnlyCommands, normalizeServerUrl, unservedCommands, BRIDGE_MISSING_MESSAGE,
  SERVER_PC_ONLY_MESSAGE, SERVER_UNREACHABLE_MESSAGE, SESSION_ENDED_MESSAGE, type DesktopBridge,
} from './commandClient';
import * as contract from '../contract/commands';

function setup(stored: Record<string, string>, reply?: { status: number; body: string }) {
  const bridgeCalls: Array<[string, unknown]> = [];
  const bridge: DesktopBridge = {
    invoke: (name, args) => {
      bridgeCalls.push([name, args]);
      return name === 'plugin:dialog|ask' ? Promise.reject('Dialog cancelled') : Promise.resolve({ via: 'bridge', name });
    },
  };
  const requests: Array<{ url: string; init: RequestInit }> = [];
  const storage = { ...stored };
  const fetchFake = (async (url: string, init: RequestInit) => {
    requests.push({ url, init });
    return new Response(reply?.body ?? '{"success":true,"data":42}', { status: reply?.status ?? 200 });
  }) as unknown as typeof fetch;
  const client = createCommandClient({
    storage: () => ({ getItem: (k: string) => storage[k] ?? null }),
    fetch: fetchFake,
    bridge: () => bridge,
  });
  return { client, bridgeCalls, requests, storage };
}

describe('desktop channel', () => {
  test.each([[{}], [{ network_mode: 'local' }], [{ network_mode: 'server' }], [{ network_mode: 'CLIENT' }]])(
    'network mode %j sends commands over the bridge', (stored) => {
      const { client, bridgeCalls, requests } = setup(stored);
      return client.invokeCommand('get_setting', { key: 'theme' }).then((value) => {
        expect(value).toEqual({ via: 'bridge', name: 'get_setting' });
        expect(bridgeCalls).toEqual([['get_setting', { key: 'theme' }]]);
        expect(requests).toHaveLength(0);
      });
    });

  test('a failing command rejects with its plain error text', async () => {
    const { client } = setup({});
    await expect(client.invokeCommand('plugin:dialog|ask', { message: 'حذف شود؟' })).rejects.toBe('Dialog cancelled');
  });

  test('a missing bridge rejects with the start-up hint', async () => {
    const client = createCommandClient({ storage: () => null, fetch, bridge: () => null });
    await expect(client.invokeCommand('get_setting', { key: 'theme' })).rejects.toThrow(BRIDGE_MISSING_MESSAGE);
    expect(BRIDGE_MISSING_MESSAGE.startsWith('اتصال به هسته برنامه برقرار نیست.')).toBe(true);
  });

  test('a read failure of local storage means local mode', async () => {
    const client = createCommandClient({
      storage: () => ({ getItem: () => { throw new Error('denied'); } }),
      fetch, bridge: () => ({ invoke: async () => 'ok' }),
    });
    expect(client.networkMode).toBe('local');
    await expect(client.invokeCommand('get_setting', { key: 'theme' })).resolves.toBe('ok');
  });
});

describe('client mode', () => {
  const clientMode = { network_mode: 'client', server_url: 'http://192.168.1.5:19311', session_token: 'tok-1' };

  test('a command is posted to the server with the token header', async () => {
    const { client, requests, bridgeCalls } = setup(clientMode);
    await expect(client.invokeCommand('get_setting', { key: 'theme' })).resolves.toBe(42);
    expect(bridgeCalls).toHaveLength(0);
    expect(requests).toHaveLength(1);
    expect(requests[0].url).toBe('http://192.168.1.5:19311/api/invoke');
    expect(requests[0].init.method).toBe('POST');
    expect(requests[0].init.headers).toEqual({ 'Content-Type': 'application/json', 'X-Session-Token': 'tok-1' });
    expect(JSON.parse(requests[0].init.body as string)).toEqual({ command: 'get_setting', payload: { key: 'theme' } });
  });

  test('without a token there is no token header at all, and no arguments send an empty object', async () => {
    const { client, requests } = setup({ ...clientMode, session_token: '' });
    await client.invokeCommand('get_contacts');
    expect(requests[0].init.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(JSON.parse(requests[0].init.body as string).payload).toEqual({});
  });

  test('the address is used exactly as stored', async () => {
    const { client, requests } = setup({ ...clientMode, server_url: 'http://h:1/' });
    await client.invokeCommand('get_contacts');
    expect(requests[0].url).toBe('http://h:1//api/invoke');
  });

  test.each([...contract.localOnlyCommands])('local-only %s stays on the desktop bridge', async (name) => {
    const { client, requests, bridgeCalls } = setup(clientMode);
    await client.invokeCommand(name);
    expect(requests).toHaveLength(0);
    expect(bridgeCalls.map(([n]) => n)).toEqual([name]);
  });

  // The shell's own plugins act on this PC's window; the server knows none of them.
  test.each(['plugin:webview|set_webview_zoom', 'plugin:shell|open', 'plugin:dialog|confirm', 'plugin:event|listen'] as const)(
    'the shell plugin call %s stays on the desktop bridge', async (name) => {
      const { client, requests, bridgeCalls } = setup(clientMode);
      await client.invokeCommand(name, { value: 1.1 });
      expect(requests).toHaveLength(0);
      expect(bridgeCalls).toEqual([[name, { value: 1.1 }]]);
    });

  test('the local-only list has its 23 names', () => {
    expect(localOnlyCommands.size).toBe(23);
  });

  // The server's English texts reach the user as Persian sentences; a command's own text as it is.
  test.each([
    [401, '{"success":false,"error":"Authentication required"}', SESSION_ENDED_MESSAGE],
    [200, '{"success":false,"error":"Unknown command: get_crm_tasks"}',
      'سرور این کار را انجام نمی‌دهد؛ این بخش فقط روی رایانه سرور کار می‌کند (Unknown command: get_crm_tasks).'],
    [200, '{"success":false,"error":"Command is local-only"}',
      'این کار فقط روی همین رایانه انجام می‌شود و سرور آن را نمی‌پذیرد (Command is local-only).'],
    [200, '{"success":false}', 'سرور پاسخی بی‌توضیح داد؛ دوباره تلاش کنید (Unknown server error).'],
    [200, '{"success":false,"error":""}', 'سرور پاسخی بی‌توضیح داد؛ دوباره تلاش کنید (Unknown server error).'],
    [503, '{"success":false,"error":"busy"}', 'سرور با خطا پاسخ داد؛ کمی بعد دوباره تلاش کنید (Server error (503)).'],
    [500, 'not json', 'سرور با خطا پاسخ داد؛ کمی بعد دوباره تلاش کنید (Server error (500)).'],
    [404, '<html>', 'سرور با خطا پاسخ داد؛ کمی بعد دوباره تلاش کنید (Server error (404)).'],
    [200, '{"success":false,"error":"Unknown command"}', 'Unknown command'],
    [200, '{"success":false,"error":"مخاطب پیدا نشد"}', 'مخاطب پیدا نشد'],
  ])('status %i with %s rejects with %j', async (status, body, message) => {
    const { client } = setup(clientMode, { status, body });
    await expect(client.invokeCommand('get_contacts')).rejects.toThrow(new Error(message));
  });

  test('a server that does not answer rejects with the unreachable text', async () => {
    const client = createCommandClient({
      storage: () => ({ getItem: (k: string) => (clientMode as Record<string, string>)[k] ?? null }),
      fetch: (async () => { throw new TypeError('Failed to fetch'); }) as unknown as typeof fetch,
      bridge: () => null,
    });
    await expect(client.invokeCommand('get_contacts')).rejects.toThrow(new Error(SERVER_UNREACHABLE_MESSAGE));
  });

  test('a session the server does not know is told to the listeners, once a refusal, until they stop', async () => {
    const { client } = setup(clientMode, { status: 401, body: '{"success":false,"error":"Authentication required"}' });
    const ended = vi.fn();
    const stop = client.onSessionEnded(ended);
    await expect(client.invokeCommand('get_contacts')).rejects.toThrow();
    expect(ended).toHaveBeenCalledTimes(1);
    stop();
    await expect(client.invokeCommand('get_contacts')).rejects.toThrow();
    expect(ended).toHaveBeenCalledTimes(1);
    // Another refusal is no ended session.
    const other = setup(clientMode, { status: 200, body: '{"success":false,"error":"Authentication required"}' });
    const notEnded = vi.fn();
    other.client.onSessionEnded(notEnded);
    await expect(other.client.invokeCommand('get_contacts')).rejects.toThrow(new Error(SESSION_ENDED_MESSAGE));
    expect(notEnded).not.toHaveBeenCalled();
  });

  // The server serves none of them: nothing is sent, and the refusal says where they work.
  test.each([...contract.unservedCommands])('unserved %s is sent nowhere in client mode', async (name) => {
    const { client, requests, bridgeCalls } = setup(clientMode);
    expect(client.onServerPcOnly(name)).toBe(true);
    await expect(client.invokeCommand(name)).rejects.toThrow(new Error(SERVER_PC_ONLY_MESSAGE));
    expect(requests).toHaveLength(0);
    expect(bridgeCalls).toHaveLength(0);
  });

  test('the unserved list is the contract\'s, and holds no served or local-only command; on this PC\'s book they run', async () => {
    for (const name of ['get_imprest_periods', 'get_crm_tasks', 'get_sms_log', 'get_notifications', 'sync_remote_announcements']) {
      expect(unservedCommands.has(name)).toBe(true);
    }
    for (const name of ['get_expenses_page', 'get_contacts', 'backup_database']) expect(unservedCommands.has(name)).toBe(false);
    const { client, bridgeCalls } = setup({});
    expect(client.onServerPcOnly('get_imprest_periods')).toBe(false);
    await client.invokeCommand('get_imprest_periods');
    expect(bridgeCalls).toEqual([['get_imprest_periods', {}]]);
  });

  test('success without data resolves undefined', async () => {
    const { client } = setup(clientMode, { status: 200, body: '{"success":true}' });
    await expect(client.invokeCommand('set_setting', { key: 'a', value: 'b' })).resolves.toBeUndefined();
  });

  test('an empty server address rejects before any request', async () => {
    const { client, requests } = setup({ network_mode: 'client' });
    await expect(client.invokeCommand('get_contacts')).rejects.toThrow('نشانی سرور تنظیم نشده است؛ از بخش شبکه در تنظیمات دوباره وارد سرور شوید.');
    expect(requests).toHaveLength(0);
  });

  test('the network mode is read once; address and token at every call', async () => {
    const { client, requests, storage, bridgeCalls } = setup(clientMode);
    storage.network_mode = 'local';
    storage.session_token = 'tok-2';
    await client.invokeCommand('get_contacts');
    expect(bridgeCalls).toHaveLength(0);
    expect((requests[0].init.headers as Record<string, string>)['X-Session-Token']).toBe('tok-2');
  });
});

describe('signing in to a server and out again', () => {
  const session = { permissions: [], user: { full_name: null, id: 3, is_active: true, role_ids: [3], roles: ['cashier'], username: 'clerk' } };

  // A client over a writable storage whose fetch answers `reply` (or fails when it is an Error).
  function signInSetup(reply: { status: number; body: string } | Error, stored: Record<string, string> = {}) {
    const storage: Record<string, string> = { ...stored };
    const requests: Array<{ url: string; init: RequestInit }> = [];
    const client = createCommandClient({
      storage: () => ({
        getItem: (k: string) => storage[k] ?? null,
        setItem: (k: string, v: string) => { storage[k] = v; },
        removeItem: (k: string) => { delete storage[k]; },
      }),
      fetch: (async (url: string, init: RequestInit) => {
        requests.push({ url, init });
        if (reply instanceof Error) throw reply;
        return new Response(reply.body, { status: reply.status });
      }) as unknown as typeof fetch,
      bridge: () => null,
    });
    return { client, storage, requests };
  }

  test('a sign-in keeps the address, the token and client mode', async () => {
    const { client, storage, requests } = signInSetup({
      status: 200, body: JSON.stringify({ success: true, data: { session, token: 'tok-9' } }),
    });
    await expect(client.signInToServer('http://10.0.0.2:19311', 'clerk', ' pw ')).resolves.toMatchObject({ id: 3, username: 'clerk' });
    expect(requests[0].url).toBe('http://10.0.0.2:19311/api/auth/login');
    expect(JSON.parse(requests[0].init.body as string)).toEqual({ username: 'clerk', password: ' pw ' });
    expect(storage).toEqual({ server_url: 'http://10.0.0.2:19311', session_token: 'tok-9', network_mode: 'client' });
  });

  test.each([
    ['a refusal', { status: 401, body: '{"success":false,"error":"نام کاربری یا رمز عبور نادرست است"}' }, 'نام کاربری یا رمز عبور نادرست است'],
    ['a sign-in without a user', { status: 200, body: '{"success":false,"error":"Login failed: no user info"}' }, 'Login failed: no user info'],
    ['a throttled address', { status: 429, body: '{"success":false,"error":"کمی بعد"}' }, 'کمی بعد'],
    ['a reply that is no envelope', { status: 404, body: '' }, 'سرور با خطا پاسخ داد؛ کمی بعد دوباره تلاش کنید (Server error (404)).'],
    ['a success without a token', { status: 200, body: '{"success":true,"data":{}}' },
      'سرور پاسخی بی‌توضیح داد؛ دوباره تلاش کنید (Unknown server error).'],
    ['no server at the address', new TypeError('Failed to fetch'), SERVER_UNREACHABLE_MESSAGE],
  ])('%s rejects with its text and keeps nothing', async (_what, reply, text) => {
    const { client, storage } = signInSetup(reply, { server_url: 'http://old:1' });
    await expect(client.signInToServer('http://10.0.0.2:19311', 'clerk', 'x')).rejects.toThrow(new Error(text));
    expect(storage).toEqual({ server_url: 'http://old:1' });
  });

  test('signing out ends the session on the server and leaves client mode, keeping the address', async () => {
    const { client, storage, requests } = signInSetup({ status: 200, body: '{"success":true,"data":{"logged_out":true}}' },
      { server_url: 'http://10.0.0.2:19311', session_token: 'tok-9', network_mode: 'client' });
    await client.signOutOfServer();
    expect(requests[0].url).toBe('http://10.0.0.2:19311/api/auth/logout');
    expect(requests[0].init.headers).toEqual({ 'X-Session-Token': 'tok-9' });
    expect(storage).toEqual({ server_url: 'http://10.0.0.2:19311' });
  });

  test('signing out of a server that is gone still leaves client mode', async () => {
    const { client, storage } = signInSetup(new TypeError('Failed to fetch'),
      { server_url: 'http://10.0.0.2:19311', session_token: 'tok-9', network_mode: 'client' });
    await expect(client.signOutOfServer()).resolves.toBeUndefined();
    expect(storage).toEqual({ server_url: 'http://10.0.0.2:19311' });
  });

  test.each([
    ['192.168.1.10:19311', 'http://192.168.1.10:19311'],
    ['  http://pc-2:19311/ ', 'http://pc-2:19311'],
    ['https://pc-2:8443//', 'https://pc-2:8443'],
    ['HTTP://PC-2:1', 'HTTP://PC-2:1'],
    ['   ', ''],
  ])('the typed address %j is kept as %j', (typed, kept) => {
    expect(normalizeServerUrl(typed)).toBe(kept);
  });
});
