import { act, render, screen, waitFor } from '@testing-library/react';
import { message, theme as antdTheme } from 'antd';
import { Root } from './Root';
import { settingsStore } from '../settings/settingsStore';
import { fakeBridge, namesOf } from '../test/fakeBridge';

// A back end that knows none of the commands yet: every call is refused as an unknown command.
test('the page starts against a back end without its commands, right-to-left, on the cashflow route', async () => {
  const calls = fakeBridge({});
  const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  render(<Root />);
  await waitFor(() => expect(window.location.pathname).toBe('/cashflow'));
  expect(document.querySelector('.main-layout-content')).not.toBeNull();
  for (const label of ['هزینه‌ها', 'صندوق و بانک', 'طرف‌حساب‌ها', 'تنظیمات']) {
    expect(screen.getByRole('menuitem', { name: new RegExp(label) })).toBeInTheDocument();
  }
  expect(document.querySelector('.ant-layout-sider')?.closest('[class*="-rtl"]') ?? document.querySelector('.ant-menu-rtl')).not.toBeNull();
  expect(document.documentElement.getAttribute('data-density')).toMatch(/compact|mid|normal/);
  await waitFor(() => expect(namesOf(calls)).toEqual(expect.arrayContaining(['get_settings', 'get_contacts', 'get_notifications'])));
  expect(errors).toHaveBeenCalledWith('Error loading settings:', 'Command get_settings not found');
  expect(screen.queryByText('نمایش این بخش با خطا روبه‌رو شد')).toBeNull();
  errors.mockRestore();
});

// A message's content reports the colours it is drawn with.
function ColourProbe() {
  const { token } = antdTheme.useToken();
  return <span data-testid="probe" data-bg={token.colorBgElevated} />;
}

test('messages opened by static calls follow the chosen theme, and the page direction', async () => {
  fakeBridge({}, () => null);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  render(<Root />);
  act(() => settingsStore.setState({ theme: 'light' }));
  act(() => {
    message.info(<ColourProbe />, 30);
  });
  const probe = await screen.findByTestId('probe');
  expect(probe.closest('[class*="-rtl"]')).not.toBeNull();
  const light = antdTheme.getDesignToken().colorBgElevated;
  const dark = antdTheme.getDesignToken({ algorithm: antdTheme.darkAlgorithm }).colorBgElevated;
  expect(dark).not.toBe(light);
  expect(probe.getAttribute('data-bg')).toBe(light);
  // A message already shown takes the new colours too.
  act(() => settingsStore.setState({ theme: 'dark' }));
  await waitFor(() => expect(screen.getByTestId('probe').getAttribute('data-bg')).toBe(dark));
  act(() => message.destroy());
  vi.restoreAllMocks();
});
