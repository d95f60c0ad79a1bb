import { createCommandClient, localOnlyCommands, BRIDGE_MISSING_MESSAGE, type DesktopBridge } from './commandClient';

function setup(stored: Record<string, string>, reply?: { status: number; body: string }) {
  const bridgeCalls: Array<[string, unknown]> = [];
  const bridge: DesktopBridge = {
    invoke: (name, args) => {
      bridgeCalls.push([name, args]);
      return name === 'failing' ? Promise.reject('Dialog cancelled') : Promise.resolve({ via: 'bridge', name });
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
    await expect(client.invokeCommand('failing')).rejects.toBe('Dialog cancelled');
  });

  test('a missing bridge rejects with the start-up hint', async () => {
    const client = createCommandClient({ storage: () => null, fetch, bridge: () => null });
    await expect(client.invokeCommand('get_setting')).rejects.toThrow(BRIDGE_MISSING_MESSAGE);
    expect(BRIDGE_MISSING_MESSAGE.startsWith('اتصال به هسته برنامه برقرار نیست.')).toBe(true);
  });

  test('a read failure of local storage means local mode', async () => {
    const client = createCommandClient({
      storage: () => ({ getItem: () => { throw new Error('denied'); } }),
      fetch, bridge: () => ({ invoke: async () => 'ok' }),
    });
    expect(client.networkMode).toBe('local');
    await expect(client.invokeCommand('get_setting')).resolves.toBe('ok');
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

  test.each([...localOnlyCommands])('local-only %s stays on the desktop bridge', async (name) => {
    const { client, requests, bridgeCalls } = setup(clientMode);
    await client.invokeCommand(name, {});
    expect(requests).toHaveLength(0);
    expect(bridgeCalls.map(([n]) => n)).toEqual([name]);
  });

  test('the local-only list has its 22 names', () => {
    expect(localOnlyCommands.size).toBe(22);
  });

  test.each([
    [401, '{"success":false,"error":"Authentication required"}', 'Authentication required'],
    [200, '{"success":false,"error":"Command is local-only"}', 'Command is local-only'],
    [200, '{"success":false}', 'Unknown server error'],
    [200, '{"success":false,"error":""}', 'Unknown server error'],
    [503, '{"success":false,"error":"busy"}', 'Server error (503)'],
    [500, 'not json', 'Server error (500)'],
  ])('status %i with %s rejects with %j', async (status, body, message) => {
    const { client } = setup(clientMode, { status, body });
    await expect(client.invokeCommand('get_contacts')).rejects.toThrow(new Error(message));
  });

  test('a body that is not JSON rejects with the reader error', async () => {
    const { client } = setup(clientMode, { status: 404, body: '<html>' });
    await expect(client.invokeCommand('get_contacts')).rejects.toBeInstanceOf(SyntaxError);
  });

  test('success without data resolves undefined', async () => {
    const { client } = setup(clientMode, { status: 200, body: '{"success":true}' });
    await expect(client.invokeCommand('set_setting', { key: 'a', value: 'b' })).resolves.toBeUndefined();
  });

  test('an empty server address rejects before any request', async () => {
    const { client, requests } = setup({ network_mode: 'client' });
    await expect(client.invokeCommand('get_contacts')).rejects.toThrow('Server URL not configured');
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
