import { render, screen } from '@testing-library/react';
import { createCache, StyleProvider } from '@ant-design/cssinjs';
import { Root } from './Root';
import { kitStyleSheet } from '../kit/kitStyleSheet';
import { fakeBridge } from '../test/fakeBridge';

// The style paths a sheet made at build time names in its map.
function pathsInSheet(sheet: string): Set<string> {
  const map = /\.data-ant-cssinjs-cache-path\{content:"([^"]*)";\}/.exec(sheet);
  expect(map).not.toBeNull();
  return new Set(map![1].split(';').map((entry) => entry.slice(0, entry.lastIndexOf(':'))));
}

// The sheet spares the start only the styles whose paths it names, and a path holds the hash of
// the kit's tokens: a component of the first screen left out of it, or providers of the page that
// differ from those it is made under, leave the page making those styles at every start.
test('the kit\'s sheet made at build time names every style the first screen draws, light theme, wide screen', async () => {
  vi.spyOn(window.screen, 'width', 'get').mockReturnValue(1600);
  fakeBridge(
    {
      get_expenses_page: () => ({ rows: [], total: 0 }),
      get_incomes_page: () => ({ rows: [], total: 0 }),
      get_pending_expense_total: () => ({ count: 0, total: 0 }),
      get_financial_accounts: () => [{ id: 1, name: 'صندوق', balance: 0, is_default: true }],
      get_accounts_summary: () => [0, 1],
      get_connection_status: () => ({ active_users: 1 }),
      update_connection_heartbeat: () => 1,
      get_attachment_counts: () => ({}),
    },
    (name) => (name.startsWith('get_') && name.endsWith('s') ? [] : null),
  );
  const cache = createCache();
  render(
    <StyleProvider cache={cache}>
      <Root />
    </StyleProvider>,
  );
  await screen.findByRole('button', { name: /هزینه جدید/ });
  await screen.findAllByText('هزینه‌ای ثبت نشده');
  const drawn = [...cache.cache.keys()].filter((key) => key.startsWith('style%')).map((key) => key.slice(6).replace(/%/g, '|'));
  expect(drawn.length).toBeGreaterThan(10);
  const inSheet = pathsInSheet(kitStyleSheet('normal'));
  expect(drawn.filter((path) => !inSheet.has(path))).toEqual([]);
}, 60_000);
