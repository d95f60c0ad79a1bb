import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { SmsCampaignsPage } from './SmsCampaignsPage';
import { SmsSettingsPanel } from './SmsSettingsPanel';
import { NewCampaignTab } from './NewCampaignTab';
import { SMS_CAMPAIGN_PROGRESS_EVENT } from './campaignProgress';
import { useSmsStore } from './smsStore';
import { fakeBridge, namesOf, withShellEvents, type Args } from '../test/fakeBridge';
import { plain } from '../test/text';

const initial = useSmsStore.getState();
beforeEach(() => useSmsStore.setState(initial, true));

function serve(extra: Record<string, (args: Args) => unknown> = {}) {
  return fakeBridge({
    get_contacts: () => [],
    get_sms_settings: () => [{ key: 'api_key', value: '••••••••' }, { key: 'line_number', value: '3000505' }],
    get_sms_templates: () => [],
    get_sms_campaigns: () => [
      { id: 1, title: 'خالی', template_id: null, message_text: 'm', status: 'completed', recipient_count: 0, sent_count: 0,
        failed_count: 0, created_at: '2024-03-01 10:00:00', scheduled_at: null },
    ],
    get_sms_log: () => [],
    get_sms_log_count: () => 0,
    set_sms_setting: () => null,
    ...extra,
  });
}

const tab = (label: string) => [...document.querySelectorAll('.ant-tabs-tab')].find((t) => plain(t.textContent).includes(plain(label))) as HTMLElement;
const button = (root: ParentNode, text: string) =>
  [...root.querySelectorAll('button')].find((b) => plain(b.textContent).trim() === plain(text)) as HTMLElement;

// The tab's fields filled from the stored settings, and its save button no longer turning: the
// settings' read turns it until its end, a render after the fields are filled, and a turning
// button does not answer a press.
async function settled(form: HTMLElement, key: HTMLInputElement) {
  await waitFor(() => {
    expect(key.value).toBe('••••••••');
    expect(button(form, 'ذخیره')).not.toHaveClass('ant-btn-loading');
  });
}

test('the counters and a campaign without recipients, whose progress stands against one', async () => {
  serve();
  render(<SmsCampaignsPage />);
  await waitFor(() => expect(document.querySelector('[data-campaign-progress="1"]')).not.toBeNull());
  expect(plain(document.querySelector('.list-page-toolbar')!.textContent)).toContain('تکمیلشده: ۱');
  expect(document.querySelector('[data-campaign-progress="1"]')!.textContent).toContain('ارسال: ۰ | ناموفق: ۰ | کل: ۰');
});

test('the settings tab shows the stored key masked and saves it back with the line, key first', async () => {
  const calls = serve();
  render(<SmsCampaignsPage />);
  fireEvent.click(tab('تنظیمات'));
  const form = await waitFor(() => {
    const el = document.querySelector('[data-tab="settings"]');
    expect(el).not.toBeNull();
    return el as HTMLElement;
  });
  const key = form.querySelector('input[type="password"]') as HTMLInputElement;
  await settled(form, key);
  fireEvent.click(button(form, 'ذخیره'));
  expect(await screen.findByText('تنظیمات ذخیره شد')).toBeInTheDocument();
  expect(calls.filter(([name]) => name === 'set_sms_setting').map(([, args]) => args)).toEqual([
    { key: 'api_key', value: '••••••••' }, { key: 'line_number', value: '3000505' },
  ]);
});

test('a key of blanks is refused in the settings tab and in the settings panel, and nothing is saved', async () => {
  const calls = serve();
  render(<SmsCampaignsPage />);
  fireEvent.click(tab('تنظیمات'));
  const form = await waitFor(() => document.querySelector('[data-tab="settings"]') as HTMLElement);
  const key = form.querySelector('input[type="password"]') as HTMLInputElement;
  await settled(form, key);
  fireEvent.change(key, { target: { value: '   ' } });
  fireEvent.click(button(form, 'ذخیره'));
  expect(await screen.findByText('کلید API الزامی است')).toBeInTheDocument();

  render(<SmsSettingsPanel />);
  const panelKey = document.querySelector('[data-panel-field="api_key"]') as HTMLInputElement;
  await waitFor(() => expect(panelKey.value).toBe('••••••••'));
  fireEvent.focus(panelKey);
  fireEvent.change(panelKey, { target: { value: ' \t ' } });
  fireEvent.blur(panelKey);
  expect(await screen.findByText(plain('ذخیره تنظیمات انجام نشد: کلید API نمی‌تواند فقط فاصله باشد'), { normalizer: plain })).toBeInTheDocument();
  expect(namesOf(calls)).not.toContain('set_sms_setting');

  const line = document.querySelector('[data-panel-field="line_number"]') as HTMLInputElement;
  fireEvent.focus(line);
  fireEvent.change(line, { target: { value: '3000606' } });
  fireEvent.blur(line);
  expect(await screen.findByText(plain('تنظیمات پیامک ذخیره شد'), { normalizer: plain })).toBeInTheDocument();
  expect(calls.filter(([name]) => name === 'set_sms_setting').map(([, args]) => args)).toEqual([{ key: 'line_number', value: '3000606' }]);
});

test('typing in the log search asks for the first page again with the text as typed', async () => {
  const calls = serve({ get_sms_log_count: () => 45, get_sms_log: () => [] });
  render(<SmsCampaignsPage />);
  fireEvent.click(tab('سابقه پیامک'));
  const search = await screen.findByPlaceholderText('جستجو در شماره یا پیام...');
  await act(async () => {
    fireEvent.change(search, { target: { value: ' ۰۹۱ ' } });
  });
  await waitFor(() =>
    expect(calls.filter(([name]) => name === 'get_sms_log').map(([, a]) => a).at(-1)).toEqual(
      { limit: 20, offset: 0, search: ' ۰۹۱ ', contactId: null }));
  expect(namesOf(calls)).toContain('get_sms_log_count');
});

test('a campaign being sent shows how many of its recipients are answered, "N از M", as the back end tells it', async () => {
  serve();
  const events = withShellEvents();
  const tell = (payload: unknown) => events.tell(SMS_CAMPAIGN_PROGRESS_EVENT, payload);
  render(<NewCampaignTab onSent={() => {}} />);
  await waitFor(() => expect(events.listening(SMS_CAMPAIGN_PROGRESS_EVENT)).toBe(true));
  const shown = () => document.querySelector('[data-campaign-progress]')?.textContent ?? null;
  act(() => useSmsStore.setState({ campaignsLoading: true }));
  tell({ campaignId: 4, done: 0, total: 70 });
  expect(shown()).toBe('۰ از ۷۰');
  tell({ campaignId: 4, done: 50, total: 70 });
  expect(shown()).toBe('۵۰ از ۷۰');
  tell({ campaignId: 4, done: 'x', total: 70 });
  expect(shown()).toBe('۵۰ از ۷۰');
  act(() => useSmsStore.setState({ campaignsLoading: false }));
  expect(shown()).toBeNull();
});
