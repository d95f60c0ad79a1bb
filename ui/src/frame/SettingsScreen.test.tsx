import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { SettingsScreen } from './SettingsScreen';
import { OrganizationPanel } from '../settings/OrganizationPanel';
import { AppearancePanel } from '../settings/AppearancePanel';
import { DataPanel } from '../settings/DataPanel';
import { PrintPanel } from '../settings/PrintPanel';
import { shortenPath } from '../settings/SettingsImagePicker';
import { defaultFields, settingsStore } from '../settings/settingsStore';
import { ZOOM_OVERRIDE_KEY } from '../kit/density';
import { fakeBridge, namesOf, type Call, type Handlers } from '../test/fakeBridge';
import { plain } from '../test/text';

const initial = { ...defaultFields(), clientId: 'client-test' };
beforeEach(() => {
  settingsStore.setState(initial);
  window.localStorage.clear();
});

// The element whose own text, without the zero-width non-joiner, is `text`.
function findText(text: string): Promise<HTMLElement> {
  return screen.findByText((_, el) => !!el && plain(el.textContent) === plain(text) &&
    ![...el.children].some((c) => plain(c.textContent) === plain(text)));
}

function buttonNamed(text: string, scope: HTMLElement = document.body): HTMLButtonElement {
  const found = within(scope).getAllByRole('button').find((b) => plain(b.textContent).replace(/\s/g, '') === plain(text).replace(/\s/g, ''));
  if (!found) throw new Error(`no button ${text}`);
  return found as HTMLButtonElement;
}

const savedKeys = (calls: Call[]) => calls.filter(([n]) => n === 'set_setting').map(([, a]) => [a.key, a.value]);
const openModal = () => document.querySelector('.ant-modal-wrap:not([style*="display: none"]) .ant-modal') as HTMLElement;

test.each([
  ['C:\\Users\\Ali\\Pictures\\logo.png', 'Pictures\\logo.png'],
  ['/home/ali/images/stamp.png', 'images/stamp.png'],
  ['//server//share/sign.png', 'share/sign.png'],
  ['logo.png', 'logo.png'],
  ['', ''],
])('shortenPath(%j) is %j', (path, short) => {
  expect(shortenPath(path)).toBe(short);
});

test('custom currency shows its label and decimals, saved when the label loses focus', async () => {
  const calls = fakeBridge({}, () => null);
  settingsStore.setState({ currencyPreset: 'custom', currencyLabel: 'تومان' });
  render(<OrganizationPanel />);
  const label = document.querySelector('[data-settings-field="currency_label"]') as HTMLInputElement;
  fireEvent.change(label, { target: { value: 'دلار' } });
  expect(settingsStore.getState().currencyLabel).toBe('دلار');
  expect(savedKeys(calls)).toEqual([]);
  fireEvent.blur(label);
  await waitFor(() => expect(savedKeys(calls)).toEqual([['currency_label', 'دلار']]));

  act(() => {
    void settingsStore.getState().setCurrencyPreset('rial');
  });
  expect(document.querySelector('[data-settings-field="currency_label"]')).toBeNull();
});

test('the address field shows an old single address and saves it as the detail, into the profile too', async () => {
  const calls = fakeBridge({}, () => null);
  settingsStore.setState({ sellerAddress: 'تهران، خیابان آزادی', sellerAddressDetail: '' });
  render(<OrganizationPanel />);
  const address = document.querySelector('[data-settings-field="seller_address_detail"]') as HTMLTextAreaElement;
  expect(address.value).toBe('تهران، خیابان آزادی');
  fireEvent.blur(address);
  await waitFor(() => expect(savedKeys(calls).map(([k]) => k)).toEqual(['seller_address_detail', 'seller_profiles']));
  expect(JSON.parse(String(savedKeys(calls)[1][1]))[0].seller_address_detail).toBe('تهران، خیابان آزادی');
});

test('an organisation field left changed is saved and says so; left as it was, nothing; a failed save says why', async () => {
  let refuse = false;
  const calls = fakeBridge({ set_setting: () => (refuse ? Promise.reject('دیتابیس فقط‌خواندنی است') : null) }, () => null);
  render(<OrganizationPanel />);
  const name = document.querySelector('[data-settings-field="seller_name"]') as HTMLInputElement;
  fireEvent.focus(name);
  fireEvent.blur(name);
  await act(async () => {});
  expect(savedKeys(calls)).toEqual([]);

  fireEvent.focus(name);
  fireEvent.change(name, { target: { value: 'دفتر مرکزی' } });
  fireEvent.blur(name);
  expect(await findText('اطلاعات مجموعه ذخیره شد')).toBeInTheDocument();
  expect(savedKeys(calls).map(([k]) => k)).toEqual(['seller_name', 'seller_profiles']);

  refuse = true;
  const phone = document.querySelector('[data-settings-field="seller_phone"]') as HTMLInputElement;
  fireEvent.focus(phone);
  fireEvent.change(phone, { target: { value: '021-5555' } });
  fireEvent.blur(phone);
  expect(await findText('ذخیره تنظیمات انجام نشد: دیتابیس فقط‌خواندنی است')).toBeInTheDocument();
});

test('a paper choice is saved and says so', async () => {
  const calls = fakeBridge({}, () => null);
  render(<PrintPanel />);
  const size = document.querySelector('[data-print-choice="print_official_page_size"] .ant-select-selector') as HTMLElement;
  fireEvent.mouseDown(size);
  fireEvent.click(await screen.findByTitle('A5'));
  expect(await findText('تنظیمات چاپ ذخیره شد')).toBeInTheDocument();
  expect(savedKeys(calls)).toEqual([['print_official_page_size', 'a5']]);
});

test('a logo picked, previewed and removed: the empty path is saved and the preview says none', async () => {
  const handlers: Handlers = {
    pick_image_file: () => '/home/ali/pictures/logo.png',
    read_file_bytes: ({ path }) => (path === '/home/ali/pictures/logo.png' ? [137, 80, 78, 71] : Promise.reject('not found')),
  };
  const calls = fakeBridge(handlers, () => null);
  render(<OrganizationPanel />);
  const picker = document.querySelector('[data-image-picker="لوگو فروشگاه"]') as HTMLElement;
  fireEvent.click(buttonNamed('انتخاب', picker));
  await waitFor(() => expect(picker.querySelector('img')).not.toBeNull());
  expect(picker.querySelector('img')!.getAttribute('src')).toBe('data:image/png;base64,iVBORw==');
  expect((picker.querySelector('input') as HTMLInputElement).value).toBe('pictures/logo.png');
  expect(savedKeys(calls)[0]).toEqual(['store_logo_path', '/home/ali/pictures/logo.png']);

  fireEvent.click(within(picker).getByTitle('حذف'));
  await waitFor(() => expect(within(picker).queryByTitle('حذف')).toBeNull());
  expect(within(picker).getByText(plain('انتخاب نشده'))).toBeInTheDocument();
  expect(settingsStore.getState().storeLogoPath).toBe('');
  await waitFor(() => expect(savedKeys(calls)).toContainEqual(['store_logo_path', '']));
});

test('an image whose file is gone shows the shortened path and no preview', async () => {
  fakeBridge({ read_file_bytes: () => Promise.reject('No such file') }, () => null);
  settingsStore.setState({ storeStampPath: 'D:\\Office\\stamps\\old.png' });
  render(<OrganizationPanel />);
  const picker = document.querySelector('[data-image-picker="مهر"]') as HTMLElement;
  expect((picker.querySelector('input') as HTMLInputElement).value).toBe('stamps\\old.png');
  expect(within(picker).getByText(plain('انتخاب نشده'))).toBeInTheDocument();
  expect(within(picker).getByTitle('حذف')).toBeInTheDocument();
});

test('choosing automatic zoom on a 1366-pixel screen applies 0.85 and removes the override', async () => {
  const calls = fakeBridge({}, () => null);
  window.localStorage.setItem(ZOOM_OVERRIDE_KEY, '1.1');
  const width = vi.spyOn(window.screen, 'width', 'get').mockReturnValue(1366);
  render(<AppearancePanel />);
  expect(await findText('در حالت خودکار الان 85٪ اعمال می‌شود. می‌توانید با کلیدهای Ctrl و + / − هم به‌صورت موقت تغییر دهید.')).toBeInTheDocument();
  fireEvent.click(screen.getByText('خودکار'));
  await waitFor(() => expect(calls).toContainEqual(['plugin:webview|set_webview_zoom', { label: 'main', value: 0.85 }]));
  expect(window.localStorage.getItem(ZOOM_OVERRIDE_KEY)).toBeNull();
  fireEvent.click(screen.getByText('۱۲۵٪'));
  await waitFor(() => expect(calls).toContainEqual(['plugin:webview|set_webview_zoom', { label: 'main', value: 1.25 }]));
  expect(window.localStorage.getItem(ZOOM_OVERRIDE_KEY)).toBe('1.25');
  width.mockRestore();
});

describe('the data panel', () => {
  test('a cancelled backup dialog shows nothing', async () => {
    const calls = fakeBridge({ show_save_dialog: () => null }, () => null);
    render(<DataPanel />);
    const notices = document.querySelectorAll('.ant-message-notice').length;
    fireEvent.click(buttonNamed('پشتیبان‌گیری'));
    await waitFor(() => expect(namesOf(calls)).toContain('show_save_dialog'));
    await act(async () => {});
    expect(namesOf(calls)).not.toContain('backup_database');
    expect(document.querySelectorAll('.ant-message-notice')).toHaveLength(notices);
  });

  test('a restore first asks, naming the backup\'s date and where the current book stays; only "بازیابی" goes on', async () => {
    settingsStore.setState({ databasePath: '/home/u/.local/share/com.varqesh.app/varqesh.db' });
    const calls = fakeBridge({
      show_open_dialog: () => '/home/u/office.zip',
      read_backup_description: () => ({ createdAt: '2025-03-14 09:30:05', attachmentCount: 3 }),
      restore_database: () => null,
    }, () => null);
    render(<DataPanel />);
    fireEvent.click(buttonNamed('بازیابی'));
    const question = (await screen.findByText(/پشتیبان ۱۴۰۳\/۱۲\/۲۴/, { selector: 'p' })).closest('.ant-modal') as HTMLElement;
    expect(calls.find(([n]) => n === 'read_backup_description')![1]).toEqual({ sourcePath: '/home/u/office.zip' });
    expect(question.querySelector('[data-file-path]')!.textContent).toBe('/home/u/.local/share/com.varqesh.app/varqesh.db');
    expect(plain(question.textContent)).toContain(plain('دیتابیس فعلی پاک نمی‌شود و در همین مسیر می‌ماند'));
    fireEvent.click(buttonNamed('انصراف', question));
    await waitFor(() => expect(question).toHaveClass('ant-zoom-leave'));
    expect(namesOf(calls)).not.toContain('restore_database');

    fireEvent.click(buttonNamed('بازیابی'));
    const again = await waitFor(() => {
      const asked = [...document.querySelectorAll('[data-restore-question]')].map((q) => q.closest('.ant-modal') as HTMLElement);
      const shown = asked.find((q) => q !== question);
      expect(shown).toBeDefined();
      return shown!;
    });
    fireEvent.click(buttonNamed('بازیابی', again));
    await findText('بازیابی با موفقیت انجام شد');
    expect(calls.find(([n]) => n === 'restore_database')![1]).toEqual({ sourcePath: '/home/u/office.zip' });
  });

  test('a restore asks for a restart that only closing the program ends; a refused exit is reported', async () => {
    const calls = fakeBridge({
      show_open_dialog: () => '/home/u/office.zip',
      read_backup_description: () => null,
      restore_database: () => null,
      force_exit: () => Promise.reject('no window'),
    }, () => null);
    render(<DataPanel />);
    fireEvent.click(buttonNamed('بازیابی'));
    const question = (await screen.findByText(/تاریخ این پشتیبان در آن نوشته نشده است/, { selector: 'p' })).closest('.ant-modal') as HTMLElement;
    fireEvent.click(buttonNamed('بازیابی', question));
    const dialog = (await findText('بازیابی با موفقیت انجام شد')).closest('.ant-modal') as HTMLElement;
    expect(calls.find(([n]) => n === 'restore_database')![1]).toEqual({ sourcePath: '/home/u/office.zip' });
    expect(dialog.querySelector('.ant-modal-close')).toBeNull();
    fireEvent.keyDown(dialog, { key: 'Escape' });
    fireEvent.click(buttonNamed('بستن برنامه', dialog));
    expect(await findText('بستن برنامه انجام نشد؛ لطفاً به‌صورت دستی برنامه را ببندید.')).toBeInTheDocument();
    expect(namesOf(calls)).toContain('force_exit');
    expect(dialog).not.toHaveClass('ant-zoom-leave');
  });

  test('a file that is no backup is not asked about: the back end\'s one sentence says so and nothing is restored', async () => {
    const calls = fakeBridge({
      show_open_dialog: () => '/home/u/notes.db',
      read_backup_description: () => Promise.reject('این فایل پشتیبان ورقش نیست'),
      restore_database: () => null,
    }, () => null);
    render(<DataPanel />);
    fireEvent.click(buttonNamed('بازیابی'));
    const told = await waitFor(() => {
      const found = document.querySelector('[data-not-a-backup]');
      expect(found).not.toBeNull();
      return found!.closest('.ant-modal') as HTMLElement;
    });
    expect(plain(told.querySelector('[data-not-a-backup]')!.textContent)).toBe(plain('این فایل پشتیبان ورقش نیست'));
    expect(within(told).getAllByRole('button').map((b) => plain(b.textContent).replace(/\s/g, ''))).toEqual(['بستن']);
    await act(async () => {});
    expect(namesOf(calls)).not.toContain('restore_database');
  });

  test('sample data refused by the back end shows its text', async () => {
    fakeBridge({ create_sample_data: () => Promise.reject('ابتدا دیتابیس را خالی کنید') }, () => null);
    render(<DataPanel />);
    fireEvent.click(buttonNamed('ایجاد داده‌های نمونه'));
    fireEvent.click(buttonNamed('ایجاد داده‌های نمونه', openModal()));
    expect(await findText('خطا در ایجاد داده‌های نمونه: ابتدا دیتابیس را خالی کنید')).toBeInTheDocument();
  });

  test('the book section shows no empty heading', () => {
    fakeBridge({}, () => null);
    render(<DataPanel />);
    expect(plain(document.body.textContent)).not.toContain(plain('ورود از کاوند'));
  });

  test('the page that clearing starts afresh says the data were cleared, once', async () => {
    settingsStore.setState({ reloadPage: () => {} });
    fakeBridge({ clear_all_data: () => null }, () => null);
    await settingsStore.getState().clearAllData();
    const { unmount } = render(<MemoryRouter><SettingsScreen /></MemoryRouter>);
    expect(await findText('همه داده‌ها پاک شد و برنامه از نو آغاز شد')).toBeInTheDocument();
    unmount();
    expect(settingsStore.getState().takeClearedNotice()).toBe(false);
  });

  test.each([
    [{ autoBackupEnabled: false }, 'پشتیبان خودکار خاموش است؛ برای آزمودن، آن را فعال کنید.'],
    [{ autoBackupEnabled: true, autoBackupLastRun: new Date().toISOString() }, 'هنوز زمان پشتیبان خودکار بعدی نرسیده است؛ پشتیبانی گرفته نشد.'],
  ])('the automatic backup\'s test tells why it wrote nothing (%j)', async (state, text) => {
    fakeBridge({}, () => null);
    settingsStore.setState(state);
    render(<DataPanel />);
    fireEvent.click(buttonNamed('تست'));
    expect(await findText(text)).toBeInTheDocument();
  });

  test('the automatic backup\'s test that wrote an archive names it', async () => {
    const calls = fakeBridge({ backup_database: ({ targetPath }) => ({ path: targetPath, attachmentCount: 0, sizeBytes: 1 }) }, () => null);
    settingsStore.setState({ autoBackupEnabled: true, autoBackupLastRun: '', autoBackupPath: '/home/u/backups' });
    render(<DataPanel />);
    fireEvent.click(buttonNamed('تست'));
    const told = await waitFor(() => {
      const found = [...document.querySelectorAll('.ant-message-notice')]
        .find((n) => plain(n.textContent).startsWith(plain('پشتیبان خودکار ذخیره شد: ')));
      if (!found) throw new Error('no message of the automatic backup');
      return found;
    });
    expect(told.querySelector('bdi[dir="ltr"]')?.textContent).toMatch(/^\/home\/u\/backups\/.+\.zip$/);
    // In the face with Latin digits: the page's own face would draw the path's digits Persian.
    expect(getComputedStyle(told.querySelector('bdi[dir="ltr"]')!).fontFamily).toMatch(/^"Vazirmatn",/);
    expect(namesOf(calls)).toContain('backup_database');
  });

  test('a failed clearing shows its text and leaves the dialog open', async () => {
    fakeBridge({ clear_all_data: () => Promise.reject('database is locked') }, () => null);
    render(<DataPanel />);
    fireEvent.click(buttonNamed('خالی‌کردن دیتابیس'));
    fireEvent.click(within(openModal()).getByRole('checkbox'));
    fireEvent.click(buttonNamed('حذف دائمی — غیرقابل بازگشت', openModal()));
    expect(await findText('خطا در پاکسازی اطلاعات: database is locked')).toBeInTheDocument();
    expect(buttonNamed('حذف دائمی — غیرقابل بازگشت', openModal())).toBeEnabled();
  });
});
