import { render, screen, waitFor } from '@testing-library/react';
import { Root } from './Root';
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
  await waitFor(() => expect(namesOf(calls)).toEqual(expect.arrayContaining(['get_setting', 'get_contacts', 'get_notifications'])));
  expect(errors).toHaveBeenCalledWith('Error loading settings:', 'Command get_setting not found');
  expect(screen.queryByText('نمایش این بخش با خطا روبه‌رو شد')).toBeNull();
  errors.mockRestore();
});
