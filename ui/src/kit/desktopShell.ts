// The desktop shell's own window operations: web view zoom, the close-request listener, the back
// end's events and opening addresses with the system. Outside the desktop shell they do nothing or fail quietly.

import type { EventName, EventPayloads } from '../contract/commands';
import { hasDesktopBridge, invokeCommand } from './commandClient';

export interface CloseRequestEvent {
  preventDefault(): void;
}

interface BridgeWithWindow {
  onCloseRequested?: (handler: (event: CloseRequestEvent) => unknown) => Promise<() => unknown>;
  // The shell hands on each event's payload as the back end sent it.
  listen?: <E extends EventName>(event: E, handler: (event: { payload: EventPayloads[E] }) => unknown) => Promise<() => unknown>;
}

// Sets the zoom factor of the page's web view (1 = 100 %).
export async function setWebviewZoom(factor: number): Promise<void> {
  if (!hasDesktopBridge()) return;
  await invokeCommand('plugin:webview|set_webview_zoom', { label: 'main', value: factor });
}

// Registers the close-request listener; answers the operation that removes it again. Outside the
// desktop shell there is no window to close and the listener is never called.
export async function onCloseRequested(handler: (event: CloseRequestEvent) => unknown): Promise<() => void> {
  const bridge = window.__VARQESH_BRIDGE__ as unknown as BridgeWithWindow | undefined;
  if (!bridge || typeof bridge.onCloseRequested !== 'function') return () => {};
  const unlisten = await bridge.onCloseRequested(handler);
  return () => {
    Promise.resolve(unlisten()).catch((error) => console.error('Error removing close listener:', error));
  };
}

// Listens for an event that the back end sends through the shell, its payload typed by the contract;
// answers the operation that stops listening. Outside the desktop shell no event ever comes.
export async function listenToShellEvent<E extends EventName>(
  event: E,
  handler: (payload: EventPayloads[E]) => void,
): Promise<() => void> {
  const bridge = window.__VARQESH_BRIDGE__ as unknown as BridgeWithWindow | undefined;
  if (!bridge || typeof bridge.listen !== 'function') return () => {};
  const unlisten = await bridge.listen(event, (e) => handler(e?.payload));
  return () => {
    Promise.resolve(unlisten()).catch((error) => console.error(`Error removing ${event} listener:`, error));
  };
}

// Opens an address or a path with the system's default handler.
export async function openWithSystem(address: string): Promise<void> {
  await invokeCommand('plugin:shell|open', { path: address });
}

// Ends the program at once with exit code 0.
export async function forceExit(): Promise<void> {
  await invokeCommand('force_exit');
}
