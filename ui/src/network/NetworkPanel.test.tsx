import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { NetworkPanel } from './NetworkPanel';
import { DEFAULT_SERVER_PORT, useNetworkStore } from './networkStore';
import { fakeBridge, type Call } from '../test/fakeBridge';
import { plain } from '../test/text';

const initial = useNetworkStore.getState();
beforeEach(() => {
  useNetworkStore.setState(initial, true);
  window.localStorage.clear();
});

function field(name: string): HTMLInputElement {
  return document.querySelector(`[data-network-field="${name}"] input, input[data-network-field="${name}"]`) as HTMLInputElement;
}
const button = (text: string) =>
  screen.getAllByRole('button').find((b) => plain(b.textContent).replace(/\s/g, '') === plain(text).replace(/\s/g, ''))!;

test("this PC's server role and port are read from and saved to this PC", async () => {
  const calls: Call[] = fakeBridge({
    get_network_mode: () => 'local',
    get_server_port: () => DEFAULT_SERVER_PORT,
    set_server_port: () => null,
    set_network_mode: () => null,
  });
  render(<NetworkPanel />);
  await waitFor(() => expect(calls.map(([n]) => n)).toEqual(['get_network_mode', 'get_server_port']));
  fireEvent.click(document.querySelector('[data-network-field="serving"]')!);
  fireEvent.change(field('port'), { target: { value: '19400' } });
  fireEvent.click(button('ذخیره'));
  await waitFor(() => expect(calls.slice(2)).toEqual([
    ['set_server_port', { port: 19400 }],
    ['set_network_mode', { mode: 'server' }],
  ]));
  expect(useNetworkStore.getState().serving).toBe(true);
});

test('a refused sign-in shows the refusal and keeps this PC in its own mode', async () => {
  fakeBridge({ get_network_mode: () => 'local', get_server_port: () => DEFAULT_SERVER_PORT });
  const fetchSpy = vi.spyOn(globalThis, 'fetch').mockResolvedValue(
    new Response('{"success":false,"error":"نام کاربری یا رمز عبور نادرست است"}', { status: 401 }));
  try {
    render(<NetworkPanel />);
    fireEvent.change(field('server_url'), { target: { value: '127.0.0.1:19311/' } });
    fireEvent.change(field('username'), { target: { value: 'clerk' } });
    fireEvent.change(field('password'), { target: { value: 'wrong' } });
    fireEvent.click(button('ورود و اتصال'));
    const alert = await waitFor(() => {
      const found = document.querySelector('[data-network-error]');
      expect(found).not.toBeNull();
      return found!;
    });
    expect(plain(alert.textContent)).toBe(plain('نام کاربری یا رمز عبور نادرست است'));
    expect(fetchSpy.mock.calls[0][0]).toBe('http://127.0.0.1:19311/api/auth/login');
    expect(window.localStorage.getItem('network_mode')).toBeNull();
  } finally {
    fetchSpy.mockRestore();
  }
});
