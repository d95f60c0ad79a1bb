// Network use of the program, for the settings screen's network panel: whether this page works
// against a LAN server (client mode, fixed when the page loads) and at which address, signing in to
// such a server and out again, and whether this PC's back end serves its own book to the LAN from
// its next start, on which port.

import { create } from 'zustand';
import {
  invokeCommand,
  networkMode,
  normalizeServerUrl,
  onSessionEnded,
  signInToServer,
  signOutOfServer,
  storedServerUrl,
  type ServerSessionUser,
} from '../kit/commandClient';

// The LAN server's port when none is stored.
export const DEFAULT_SERVER_PORT = 19311;

export interface NetworkState {
  clientMode: boolean;
  serverUrl: string;
  // The server answered that it knows no session of this PC (ended there, or the server started
  // again): the user is to sign in again.
  sessionEnded: boolean;
  // This PC's own back end: serves its book to the LAN from its next start.
  serving: boolean;
  serverPort: number;

  // Reads this PC's own network settings (always from this PC, also in client mode).
  load: () => Promise<void>;
  // Stores this PC's server role and port; they count from the program's next start.
  saveServing: (serving: boolean, port: number) => Promise<void>;
  // Signs in to the server at the address as typed; client mode starts with the next page load.
  signIn: (address: string, username: string, password: string) => Promise<ServerSessionUser>;
  // Leaves client mode; this PC's own book is back with the next page load.
  signOut: () => Promise<void>;
}

export const useNetworkStore = create<NetworkState>()((set) => ({
  clientMode: networkMode === 'client',
  serverUrl: storedServerUrl(),
  sessionEnded: false,
  serving: false,
  serverPort: DEFAULT_SERVER_PORT,

  load: async () => {
    const [mode, port] = await Promise.all([
      invokeCommand('get_network_mode'),
      invokeCommand('get_server_port'),
    ]);
    set({ serving: mode === 'server', serverPort: port || DEFAULT_SERVER_PORT });
  },

  saveServing: async (serving, port) => {
    await invokeCommand('set_server_port', { port });
    await invokeCommand('set_network_mode', { mode: serving ? 'server' : 'local' });
    set({ serving, serverPort: port });
  },

  signIn: async (address, username, password) => {
    const serverUrl = normalizeServerUrl(address);
    const user = await signInToServer(serverUrl, username.trim(), password);
    set({ serverUrl });
    return user;
  },

  signOut: () => signOutOfServer(),
}));

onSessionEnded(() => useNetworkStore.setState({ sessionEnded: true }));
