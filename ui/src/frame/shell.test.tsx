import { render, screen, waitFor, act, fireEvent } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router-dom';
import { densityForWidth, automaticZoom } from '../kit/density';
import { MENU_ENTRIES, Sidebar, selectedMenuKey } from './layout/Sidebar';
import { SearchDialog, matchContacts, expenseTitle, searchQuery } from './layout/SearchDialog';
import { pastelClassName } from '../kit/PastelIconButton';
import { AppHeader } from './layout/AppHeader';
import { MainLayout } from './layout/MainLayout';
import { fakeBridge } from '../test/fakeBridge';
import { heldCalls } from '../test/answers';
import { useContactsStore } from '../contacts/contactsStore';
import { settingsStore } from '../settings/settingsStore';
import { expenseRow } from '../test/rows';

test.each([
  [1399, 'compact'], [1400, 'mid'], [1499, 'mid'], [1500, 'normal'], [1920, 'normal'],
])('a %i px screen gets the %s density', (width, name) => {
  expect(densityForWidth(width).name).toBe(name);
});

test.each([[1366, 0.85], [1920, 1]])('automatic zoom of a %i px screen is %d', (width, zoom) => {
  expect(automaticZoom(width)).toBe(zoom);
});

test.each([
  ['/contacts/12/ledger', '/contacts'],
  ['/contacts/edit/3', '/contacts'],
  ['/cashflow', '/cashflow'],
  ['/sms-campaigns', '/sms-campaigns'],
  ['/unknown', '/unknown'],
])('path %s selects menu entry %s', (path, key) => {
  expect(selectedMenuKey(path)).toBe(key);
});

test.each([
  [undefined, 'pastel-icon-btn pastel-icon-btn--edit'],
  ['delete', 'pastel-icon-btn pastel-icon-btn--delete'],
  ['purple', 'pastel-icon-btn pastel-icon-btn--edit'],
])('pastel variant %j', (variant, cls) => {
  expect(pastelClassName(variant)).toBe(cls);
});

describe('search', () => {
  const expenses = [
    expenseRow({ id: 1, expense_number: 'EXP-000012', expense_date: '2024-07-22', description: 'خرید کاغذ', category_name: 'اداری', supplier_name: null }),
    expenseRow({ id: 2, expense_number: '', expense_date: '2024-08-01', description: null, category_name: 'پذیرایی', supplier_name: 'Nan Bakery' }),
  ];

  test('the dialog asks for six expenses matching the text once typing pauses and keeps the latest answer', async () => {
    const { held, handler } = heldCalls();
    const calls = fakeBridge({ get_expenses_page: handler });
    useContactsStore.setState({ contacts: [{ id: 4, name: 'Nan Bakery', phone_fax: null }] });
    render(<MemoryRouter><SearchDialog open loading={false} onClose={() => {}} /></MemoryRouter>);
    const box = screen.getByPlaceholderText('نام طرف‌حساب، شماره هزینه، شرح هزینه...');
    fireEvent.change(box, { target: { value: ' ۱۴۰۳/05 ' } });
    fireEvent.change(box, { target: { value: ' ۱۴۰۳/05/01 ' } });
    await waitFor(() => expect(held).toHaveLength(1));
    expect(calls).toEqual([['get_expenses_page', { query: { search: '۱۴۰۳/05/01', limit: 6, match_date: true } }]]);
    fireEvent.change(box, { target: { value: 'nan' } });
    await waitFor(() => expect(held).toHaveLength(2));
    // The contacts are matched in the page at once; the later text's answer stands over the earlier one's.
    expect(screen.getByText('Nan Bakery')).toBeInTheDocument();
    await act(async () => held[1].answer({ rows: [expenses[1]], total: 1 }));
    await act(async () => held[0].answer({ rows: [expenses[0]], total: 1 }));
    expect(screen.getByText('هزینه ۲ — پذیرایی')).toBeInTheDocument();
    expect(screen.queryByText('هزینه EXP-000012 — خرید کاغذ')).toBeNull();
    act(() => useContactsStore.setState({ contacts: [] }));
  });

  test('contacts match by name in any letter case and by phone; at most six', () => {
    const contacts = Array.from({ length: 8 }, (_, i) => ({ id: i, name: `Ali ${i}`, phone_fax: `0912${i}` }));
    expect(matchContacts(contacts, searchQuery(' ALI '))).toHaveLength(6);
    expect(matchContacts(contacts, '09125').map((c) => c.id)).toEqual([5]);
  });

  test('expense titles fall back to the id and the category', () => {
    expect(expenseTitle(expenses[0])).toBe('هزینه EXP-000012 — خرید کاغذ');
    expect(expenseTitle(expenses[1])).toBe('هزینه ۲ — پذیرایی');
  });
});

describe('header', () => {
  test.each([[70, true, false], [150, false, true], [100, false, false]])(
    'at zoom %i: zoom out disabled %s, zoom in disabled %s', async (zoom, outDisabled, inDisabled) => {
      act(() => settingsStore.setState({ uiZoom: zoom }));
      render(<MemoryRouter><AppHeader /></MemoryRouter>);
      expect(screen.getByRole('button', { name: 'کوچک کردن نوشته‌ها و آیتم‌ها' })).toHaveProperty('disabled', outDisabled);
      expect(screen.getByRole('button', { name: 'بزرگ کردن نوشته‌ها و آیتم‌ها' })).toHaveProperty('disabled', inDisabled);
    });
});

describe('sidebar menu', () => {
  function Path() {
    return <span data-testid="path">{useLocation().pathname}</span>;
  }
  const drawn = (collapsed: boolean, path = '/contacts/7/ledger') =>
    render(<MemoryRouter initialEntries={[path]}><Sidebar collapsed={collapsed} onToggle={() => {}} /><Path /></MemoryRouter>);

  test('one entry per screen, in order; the path selects its section and is the one Tab reaches', () => {
    drawn(false);
    const items = screen.getAllByRole('menuitem');
    expect(items.map((i) => i.textContent)).toEqual(MENU_ENTRIES.map((e) => e.label));
    const current = screen.getByRole('menuitem', { name: 'طرف‌حساب‌ها' });
    expect(current).toHaveAttribute('aria-current', 'page');
    expect(items.filter((i) => i.getAttribute('aria-current'))).toEqual([current]);
    expect(items.filter((i) => i.tabIndex === 0)).toEqual([current]);
  });

  test('a path of no screen selects nothing and Tab reaches the first entry', () => {
    drawn(false, '/no-such-screen');
    const items = screen.getAllByRole('menuitem');
    expect(items.filter((i) => i.getAttribute('aria-current'))).toEqual([]);
    expect(items.filter((i) => i.tabIndex === 0)).toEqual([items[0]]);
  });

  test('a click, Enter or Space opens the screen; the arrow keys move between entries, round the ends', () => {
    drawn(false);
    fireEvent.click(screen.getByRole('menuitem', { name: 'تقویم مالی' }));
    expect(screen.getByTestId('path')).toHaveTextContent('/calendar');
    const items = screen.getAllByRole('menuitem');
    act(() => items[0].focus());
    fireEvent.keyDown(items[0], { key: 'ArrowUp' });
    expect(document.activeElement).toBe(items[items.length - 1]);
    fireEvent.keyDown(items[items.length - 1], { key: 'ArrowDown' });
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(items[0], { key: 'ArrowDown' });
    fireEvent.keyDown(items[1], { key: 'Enter' });
    expect(screen.getByTestId('path')).toHaveTextContent('/accounts');
    fireEvent.keyDown(items[6], { key: ' ' });
    expect(screen.getByTestId('path')).toHaveTextContent('/settings');
  });

  test('collapsed, an entry keeps its name and shows it in a tooltip when pointed at', async () => {
    drawn(true);
    const entry = screen.getByRole('menuitem', { name: 'پیامک' });
    expect(screen.queryByRole('tooltip')).toBeNull();
    fireEvent.mouseEnter(entry);
    await waitFor(() => expect(screen.getByRole('tooltip')).toHaveTextContent('پیامک'));
  });
});

describe('footer', () => {
  test('shows the path of the open book from the connection status, whole in its tooltip', async () => {
    const path = '/home/u/.local/share/com.varqesh.app/varqesh.db';
    fakeBridge({ get_connection_status: () => ({ database_path: path, file_exists: true, active_users: 1 }) }, () => []);
    act(() => settingsStore.setState({ databasePath: '' }));
    render(<MemoryRouter><MainLayout /></MemoryRouter>);
    expect(screen.getByTestId('database-path')).toHaveTextContent('دیتابیسی متصل نیست');

    await act(() => settingsStore.getState().refreshConnectionStatus());
    const footer = screen.getByTestId('database-path');
    expect(footer).toHaveTextContent(path);
    // Read left to right inside the right-to-left page, in the footer and in its tooltip, in a face
    // that draws Latin digits as they are on disk (the page's own face draws them Persian).
    expect(footer.querySelector('bdi[dir="ltr"]')).toHaveTextContent(path);
    expect(getComputedStyle(footer.querySelector('bdi[dir="ltr"]')!).fontFamily).toMatch(/^"Vazirmatn",/);
    fireEvent.mouseEnter(footer);
    await waitFor(() => expect(screen.getByRole('tooltip')).toHaveTextContent(path));
    expect(screen.getByRole('tooltip').querySelector('bdi[dir="ltr"]')).toHaveTextContent(path);
  });
});
