// The page's one way to the back end. On the desktop a command goes through the shell's bridge
// to the dispatcher of the same process; on a PC in network mode "client" it is posted to the
// LAN server, except the local-only commands, which always stay on this PC because they touch
// its files, dialogs, database file or process, and the shell's own plugin calls ("plugin:…"),
// which act on this PC's window. The channel is chosen once, when the page loads.
//
// Client mode is switched on by signing in to a LAN server (signInToServer): the server's address,
// the session's token and the mode are kept in local storage, and the next page load sends the
// commands there. Signing out (signOutOfServer) ends the session on the server and puts this PC's
// own book back at the next load.

import type { CommandName, CommandParams, CommandResult, PluginArgs, PluginCallName, PluginResult } from '../contract/commands';
import { localOnlyCommands as localOnlyNames, unservedCommands as unservedNames } from '../contract/commands';

export type { CommandName, CommandParams, CommandResult } from '../contract/commands';

export type CommandArgs = Record<string, unknown>;

// Arguments as invokeCommand takes them: left out altogether when every one of them may be.
type ArgsTuple<A> = {} extends A ? [args?: A] : [args: A];

// The arguments of command K: its parameters.
export type CommandArgsOf<K extends CommandName> = ArgsTuple<CommandParams<K>>;

// The arguments of the shell's plugin call K (zoom, dialogs, opening with the system, events), as the
// contract's plugin map declares them: always this PC's, and no command of the program.
export type PluginArgsOf<K extends PluginCallName> = ArgsTuple<PluginArgs<K>>;

export interface DesktopBridge {
  invoke(name: string, args: CommandArgs): Promise<unknown>;
}

declare global {
  interface Window {
    __VARQESH_BRIDGE__?: DesktopBridge;
  }
}

// The commands the LAN server refuses as local-only, as the program's command contract declares
// them (contract/commands.ts).
export const localOnlyCommands: ReadonlySet<string> = new Set(localOnlyNames);

// The commands the LAN server does not serve at all (the imprest, CRM, SMS, notification and
// announcement commands among them), as the contract declares them: in client mode they are sent
// nowhere, and their screens say they work on the server PC.
export const unservedCommands: ReadonlySet<string> = new Set(unservedNames);

// The shell's own plugin calls (zoom, dialogs, opening with the system, events): always this PC's.
const isShellPluginCall = (name: string) => name.startsWith('plugin:');

// What a screen kept on the server PC says on a PC in client mode, and what a command of it
// rejects with there.
export const SERVER_PC_ONLY_MESSAGE = 'این بخش فقط روی رایانه سرور کار می‌کند؛ آن را در برنامه همان رایانه باز کنید.';

// What a call says when the server no longer knows this PC's session (it was ended there, or the
// server started again): the user signs in again from the settings' network panel.
export const SESSION_ENDED_MESSAGE = 'نشست این رایانه روی سرور پایان یافته است؛ برای ادامه دوباره وارد سرور شوید.';

// The LAN server's own texts in English (its answers stay as they are, for the peers that read
// them), as a user of this PC reads them: Persian sentences, the original in brackets where it
// names what was refused. Any other text (a command's own refusal) is passed on unchanged.
const LAN_TEXTS: Array<[RegExp, (original: string) => string]> = [
  [/^Authentication required$/, () => SESSION_ENDED_MESSAGE],
  [/^Unknown command: /, (original) => `سرور این کار را انجام نمی‌دهد؛ این بخش فقط روی رایانه سرور کار می‌کند (${original}).`],
  [/^Command is local-only$/, (original) => `این کار فقط روی همین رایانه انجام می‌شود و سرور آن را نمی‌پذیرد (${original}).`],
  [/^Server error \(\d+\)$/, (original) => `سرور با خطا پاسخ داد؛ کمی بعد دوباره تلاش کنید (${original}).`],
  [/^Server URL not configured$/, () => 'نشانی سرور تنظیم نشده است؛ از بخش شبکه در تنظیمات دوباره وارد سرور شوید.'],
  [/^Unknown server error$/, (original) => `سرور پاسخی بی‌توضیح داد؛ دوباره تلاش کنید (${original}).`],
];

export function lanErrorText(original: string): string {
  const text = LAN_TEXTS.find(([pattern]) => pattern.test(original));
  return text ? text[1](original) : original;
}

const lanError = (original: string) => new Error(lanErrorText(original));

export const BRIDGE_MISSING_MESSAGE =
  'اتصال به هسته برنامه برقرار نیست. این صفحه را داخل برنامه دسکتاپ ورقش باز کنید، نه در یک سرور توسعه جداگانه.';

// What a failed sign-in shows when no server answers at the address.
export const SERVER_UNREACHABLE_MESSAGE = 'سرور در دسترس نیست؛ نشانی سرور و روشن بودن برنامه روی رایانه سرور را بررسی کنید.';

// The local-storage keys of client mode.
export const NETWORK_MODE_KEY = 'network_mode';
export const SERVER_URL_KEY = 'server_url';
export const SESSION_TOKEN_KEY = 'session_token';

// The user a LAN sign-in names, as the server's session gives it.
export interface ServerSessionUser {
  id: number;
  username: string;
  full_name: string | null;
}

export interface ClientEnvironment {
  storage: () => Pick<Storage, 'getItem'> & Partial<Pick<Storage, 'setItem' | 'removeItem'>> | null;
  fetch: typeof fetch;
  bridge: () => DesktopBridge | null;
}

function readKey(env: ClientEnvironment, key: string): string {
  try {
    return env.storage()?.getItem(key) ?? '';
  } catch {
    return '';
  }
}

function writeKey(env: ClientEnvironment, key: string, value: string | null) {
  const storage = env.storage();
  if (!storage?.setItem || !storage.removeItem) throw new Error('Local storage is not available');
  if (value === null) storage.removeItem(key);
  else storage.setItem(key, value);
}

// The server's address as typed, made into the base address the client appends "/api/invoke"
// to: blanks and trailing slashes dropped, "http://" added when no scheme is given.
export function normalizeServerUrl(typed: string): string {
  const trimmed = typed.trim().replace(/\/+$/, '');
  if (!trimmed) return '';
  return /^[a-z][a-z0-9+.-]*:\/\//i.test(trimmed) ? trimmed : `http://${trimmed}`;
}

export function createCommandClient(env: ClientEnvironment) {
  const networkMode = readKey(env, NETWORK_MODE_KEY) || 'local';
  const sessionEndedListeners = new Set<() => void>();

  async function invokeViaServer<T = unknown>(name: string, args: CommandArgs = {}): Promise<T> {
    const serverUrl = readKey(env, SERVER_URL_KEY);
    if (!serverUrl) throw lanError('Server URL not configured');
    const token = readKey(env, SESSION_TOKEN_KEY);
    const headers: Record<string, string> = { 'Content-Type': 'application/json' };
    if (token) headers['X-Session-Token'] = token;
    let response: Response;
    try {
      response = await env.fetch(`${serverUrl}/api/invoke`, {
        method: 'POST',
        headers,
        body: JSON.stringify({ command: name, payload: args }),
      });
    } catch {
      throw new Error(SERVER_UNREACHABLE_MESSAGE);
    }
    if (!response.ok && response.status >= 500) throw lanError(`Server error (${response.status})`);
    let body: { success?: boolean; error?: string; data?: unknown };
    try {
      body = await response.json();
    } catch {
      // A plain-text refusal or an empty 404 or 405: no envelope to read.
      throw lanError(`Server error (${response.status})`);
    }
    if (body?.success !== true) {
      if (response.status === 401) sessionEndedListeners.forEach((listener) => listener());
      throw lanError(body?.error || 'Unknown server error');
    }
    return body.data as T;
  }

  // True on a PC in client mode for a command the LAN server does not serve: its screen says it
  // works on the server PC, and nothing is sent for it.
  const onServerPcOnly = (name: string) => networkMode === 'client' && unservedCommands.has(name);

  function send<T>(name: string, args: CommandArgs = {}): Promise<T> {
    if (onServerPcOnly(name)) return Promise.reject(new Error(SERVER_PC_ONLY_MESSAGE));
    if (networkMode === 'client' && !localOnlyCommands.has(name) && !isShellPluginCall(name)) {
      return invokeViaServer<T>(name, args);
    }
    const bridge = env.bridge();
    if (!bridge) return Promise.reject(new Error(BRIDGE_MISSING_MESSAGE));
    return bridge.invoke(name, args) as Promise<T>;
  }

  // Runs command `name` of the program's contract with its parameters and answers its result, both
  // typed by the contract (contract/commands.ts), or runs one of the shell's plugin calls, typed by
  // the contract's plugin map.
  function invokeCommand<K extends CommandName>(name: K, ...args: CommandArgsOf<K>): Promise<CommandResult<K>>;
  function invokeCommand<K extends PluginCallName>(name: K, ...args: PluginArgsOf<K>): Promise<PluginResult<K>>;
  function invokeCommand(name: string, args?: CommandArgs): Promise<unknown> {
    return send(name, args);
  }

  // Signs in to the LAN server at `serverUrl` (as normalizeServerUrl gives it) and keeps the address,
  // the new session's token and client mode for the next page load. Rejects with the server's
  // refusal ("نام کاربری یا رمز عبور نادرست است", "کاربر غیرفعال است", ...), with
  // SERVER_UNREACHABLE_MESSAGE when nothing answers there, or with the reply's status when it is no
  // sign-in answer; nothing is kept then.
  async function signInToServer(serverUrl: string, username: string, password: string): Promise<ServerSessionUser> {
    if (!serverUrl) throw lanError('Server URL not configured');
    let response: Response;
    try {
      response = await env.fetch(`${serverUrl}/api/auth/login`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ username, password }),
      });
    } catch {
      throw new Error(SERVER_UNREACHABLE_MESSAGE);
    }
    let body: { success?: boolean; error?: string; data?: { token?: unknown; session?: { user?: ServerSessionUser | null } } };
    try {
      body = await response.json();
    } catch {
      throw lanError(`Server error (${response.status})`);
    }
    if (body?.success !== true) throw lanError(body?.error || 'Unknown server error');
    const token = body.data?.token;
    const user = body.data?.session?.user;
    if (typeof token !== 'string' || !token || !user) throw lanError('Unknown server error');
    writeKey(env, SERVER_URL_KEY, serverUrl);
    writeKey(env, SESSION_TOKEN_KEY, token);
    writeKey(env, NETWORK_MODE_KEY, 'client');
    return user;
  }

  // Leaves client mode: the session ends on the server when it can be reached (a server that is
  // gone has lost its sessions anyway), and this PC's own book is used from the next page load. The
  // server's address stays, for the next sign-in.
  async function signOutOfServer(): Promise<void> {
    const serverUrl = readKey(env, SERVER_URL_KEY);
    const token = readKey(env, SESSION_TOKEN_KEY);
    writeKey(env, SESSION_TOKEN_KEY, null);
    writeKey(env, NETWORK_MODE_KEY, null);
    if (!serverUrl || !token) return;
    try {
      await env.fetch(`${serverUrl}/api/auth/logout`, { method: 'POST', headers: { 'X-Session-Token': token } });
    } catch {
      // nothing to end on a server that does not answer
    }
  }

  // The server address kept for client mode ("" when none).
  const storedServerUrl = () => readKey(env, SERVER_URL_KEY);

  // Calls `listener` whenever the server answers that it knows no session of this PC; answers the
  // function that stops it.
  function onSessionEnded(listener: () => void): () => void {
    sessionEndedListeners.add(listener);
    return () => {
      sessionEndedListeners.delete(listener);
    };
  }

  return {
    invokeCommand, networkMode, onServerPcOnly, onSessionEnded, signInToServer, signOutOfServer,
    storedServerUrl,
  };
}

function windowBridge(): DesktopBridge | null {
  if (typeof window === 'undefined') return null;
  const bridge = window.__VARQESH_BRIDGE__;
  return bridge && typeof bridge.invoke === 'function' ? bridge : null;
}

export function hasDesktopBridge(): boolean {
  return windowBridge() !== null;
}

const client = createCommandClient({
  storage: () => (typeof window === 'undefined' ? null : window.localStorage),
  fetch: (...a) => fetch(...a),
  bridge: windowBridge,
});

export const invokeCommand = client.invokeCommand;
export const networkMode = client.networkMode;
export const signInToServer = client.signInToServer;
export const signOutOfServer = client.signOutOfServer;
export const onServerPcOnly = client.onServerPcOnly;
export const onSessionEnded = client.onSessionEnded;

export const storedServerUrl = client.storedServerUrl;

// Shows any rejection as text: plain texts as they stand, Error objects by their message.
export function errorText(error: unknown, fallback = ''): string {
  if (typeof error === 'string') return error || fallback;
  if (error instanceof Error) return error.message || fallback;
  if (error === null || error === undefined) return fallback;
  return String(error) || fallback;
}
