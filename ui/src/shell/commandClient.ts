// The page's one way to the back end. On the desktop a command goes through the shell's bridge
// to the dispatcher of the same process; on a PC in network mode "client" it is posted to the
// LAN server, except the local-only commands, which always stay on this PC because they touch
// its files, dialogs, database file or process. The channel is chosen once, when the page loads.

export type CommandArgs = Record<string, unknown>;

export interface DesktopBridge {
  invoke(name: string, args: CommandArgs): Promise<unknown>;
}

declare global {
  interface Window {
    __VARQESH_BRIDGE__?: DesktopBridge;
  }
}

export const localOnlyCommands: ReadonlySet<string> = new Set([
  'show_save_dialog', 'show_open_dialog', 'show_open_directory_dialog', 'save_excel_file_dialog',
  'save_text_file_dialog', 'save_pdf_file_dialog', 'pick_excel_file', 'pick_image_file', 'pick_attachment_file',
  'open_folder_in_file_manager', 'write_file_bytes', 'write_file_base64', 'read_file_bytes',
  'backup_database', 'restore_database', 'clear_all_data', 'create_sample_data',
  'get_network_mode', 'set_network_mode', 'get_server_port', 'set_server_port', 'force_exit',
]);

export const BRIDGE_MISSING_MESSAGE =
  'اتصال به هسته برنامه برقرار نیست. این صفحه را داخل برنامه دسکتاپ ورقش باز کنید، نه در یک سرور توسعه جداگانه.';

export interface ClientEnvironment {
  storage: () => Pick<Storage, 'getItem'> | null;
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

export function createCommandClient(env: ClientEnvironment) {
  const networkMode = readKey(env, 'network_mode') || 'local';

  async function invokeViaServer<T = unknown>(name: string, args: CommandArgs = {}): Promise<T> {
    const serverUrl = readKey(env, 'server_url');
    if (!serverUrl) throw new Error('Server URL not configured');
    const token = readKey(env, 'session_token');
    const headers: Record<string, string> = { 'Content-Type': 'application/json' };
    if (token) headers['X-Session-Token'] = token;
    const response = await env.fetch(`${serverUrl}/api/invoke`, {
      method: 'POST',
      headers,
      body: JSON.stringify({ command: name, payload: args }),
    });
    if (!response.ok && response.status >= 500) throw new Error(`Server error (${response.status})`);
    const body = await response.json();
    if (body?.success !== true) throw new Error(body?.error || 'Unknown server error');
    return body.data as T;
  }

  function invokeCommand<T = unknown>(name: string, args: CommandArgs = {}): Promise<T> {
    if (networkMode === 'client' && !localOnlyCommands.has(name)) return invokeViaServer<T>(name, args);
    const bridge = env.bridge();
    if (!bridge) return Promise.reject(new Error(BRIDGE_MISSING_MESSAGE));
    return bridge.invoke(name, args) as Promise<T>;
  }

  return { invokeCommand, invokeViaServer, networkMode };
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
export const invokeViaServer = client.invokeViaServer;
export const networkMode = client.networkMode;

// Shows any rejection as text: plain texts as they stand, Error objects by their message.
export function errorText(error: unknown, fallback = ''): string {
  if (typeof error === 'string') return error || fallback;
  if (error instanceof Error) return error.message || fallback;
  if (error === null || error === undefined) return fallback;
  return String(error) || fallback;
}
