import { render, screen, waitFor, act, fireEvent } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { densityForWidth, automaticZoom } from './density';
import { selectedMenuKey } from './layout/Sidebar';
import { matchContacts, matchExpenses, expenseTitle, searchQuery } from './layout/SearchDialog';
import { pastelClassName } from './PastelIconButton';
import { AppHeader } from './layout/AppHeader';
import { MainLayout } from './layout/MainLayout';
import { fakeBridge } from '../test/fakeBridge';
import { settingsStore } from '../settings/settingsStore';
import type { ExpenseRow } from '../cashflow/cashflowStore';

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
    { id: 1, expense_number: 'EXP-000012', expense_date: '2024-07-22', description: 'خرید کاغذ', category_name: 'اداری', supplier_name: null },
    { id: 2, expense_number: '', expense_date: '2024-08-01', description: null, category_name: 'پذیرایی', supplier_name: 'Nan Bakery' },
  ] as unknown as ExpenseRow[];

  test.each([
    ['۱۴۰۳/۰۵/۰۱', [1]], // the Jalali date as shown
    ['1403/05/01', [1]], // the same in Latin digits
    ['12', [1]],
    ['۱۲', [1]], // the number in Persian digits
    ['nan bak', [2]],
    ['کاغذ', [1]],
    ['', []],
  ])('query %j finds expenses %j', (query, ids) => {
    expect(matchExpenses(expenses, searchQuery(query)).map((e) => e.id)).toEqual(ids);
  });

  test('contacts match by name in any letter case and by phone; at most six', () => {
    const contacts = Array.from({ length: 8 }, (_, i) => ({ id: i, name: `Ali ${i}`, phone: `0912${i}` }));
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

  test('the zoom buttons step by ten', async () => {
    act(() => settingsStore.setState({ uiZoom: 100 }));
    render(<MemoryRouter><AppHeader /></MemoryRouter>);
    fireEvent.click(screen.getByRole('button', { name: 'بزرگ کردن نوشته‌ها و آیتم‌ها' }));
    await waitFor(() => expect(settingsStore.getState().uiZoom).toBe(110));
  });
});

describe('footer', () => {
  test('shows the path of the open book from the connection status, whole in its tooltip', async () => {
    const path = '/home/u/.local/share/com.varqesh.app/varqesh.db';
    fakeBridge({ get_connection_status: () => ({ database_path: path, file_exists: true, active_users: 1 }) }, () => []);
    act(() => settingsStore.setState({ databasePath: '' }));
    render(<MemoryRouter><MainLayout /></MemoryRouter>);
    expect(screen.getByTestId('database-path')).toHaveTextContent('No connected database');

    await act(() => settingsStore.getState().refreshConnectionStatus());
    const footer = screen.getByTestId('database-path');
    expect(footer).toHaveTextContent(path);
    fireEvent.mouseEnter(footer);
    await waitFor(() => expect(screen.getByRole('tooltip')).toHaveTextContent(path));
  });
});
