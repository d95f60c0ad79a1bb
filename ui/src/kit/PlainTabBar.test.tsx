import { useState } from 'react';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { ConfigProvider, Tabs } from 'antd';
import { PlainTabBar } from './PlainTabBar';

const ITEMS = [
  { key: 'expenses', label: 'هزینه‌ها', children: 'جدول هزینه‌ها' },
  { key: 'incomes', label: 'شارژ تنخواه', children: 'جدول شارژها' },
  { key: 'imprest', label: 'دوره‌های تنخواه', children: 'دوره‌ها' },
];

function Screen({ direction }: { direction: 'rtl' | 'ltr' }) {
  const [active, setActive] = useState('expenses');
  return (
    <ConfigProvider direction={direction}>
      <Tabs
        id="cf"
        activeKey={active}
        onChange={setActive}
        items={ITEMS}
        tabBarExtraContent={<button type="button">هزینه جدید</button>}
        renderTabBar={(bar) => <PlainTabBar {...bar} items={ITEMS} />}
      />
    </ConfigProvider>
  );
}

const tab = (label: string) => screen.getByRole('tab', { name: new RegExp(`^${label}`) });
const selected = () => screen.getAllByRole('tab').filter((t) => t.getAttribute('aria-selected') === 'true').map((t) => t.id);

test('the bar names each tab as its pane points at it, and only the active tab is in the Tab order', () => {
  render(<Screen direction="rtl" />);
  const list = screen.getByRole('tablist');
  expect(list).toHaveClass('ant-tabs-nav');
  expect(list.closest('.ant-tabs')).toHaveClass('ant-tabs-rtl');
  const tabs = screen.getAllByRole('tab');
  expect(tabs.map((t) => [t.id, t.getAttribute('aria-controls'), t.getAttribute('aria-selected'), t.tabIndex])).toEqual([
    ['cf-tab-expenses', 'cf-panel-expenses', 'true', 0],
    ['cf-tab-incomes', 'cf-panel-incomes', 'false', -1],
    ['cf-tab-imprest', 'cf-panel-imprest', 'false', -1],
  ]);
  const pane = document.getElementById('cf-panel-expenses')!;
  expect(pane).toHaveAttribute('aria-labelledby', 'cf-tab-expenses');
  expect(pane).toHaveTextContent('جدول هزینه‌ها');
  // The ink line is drawn in the active tab alone; the toolbar comes after the tabs, as in the kit's bar.
  expect(document.querySelectorAll('.ant-tabs-ink-bar')).toHaveLength(1);
  expect(tabs[0].closest('.ant-tabs-tab')).toHaveClass('ant-tabs-tab-active');
  expect(tabs[0].closest('.ant-tabs-tab')!.querySelector('.ant-tabs-ink-bar')).not.toBeNull();
  expect(list.lastElementChild).toHaveClass('ant-tabs-extra-content');
  expect(list.lastElementChild).toHaveTextContent('هزینه جدید');

  fireEvent.click(tab('دوره‌های تنخواه'));
  expect(selected()).toEqual(['cf-tab-imprest']);
  expect(tab('دوره‌های تنخواه').tabIndex).toBe(0);
  expect(tab('هزینه‌ها').tabIndex).toBe(-1);
  expect(document.getElementById('cf-panel-imprest')).toHaveTextContent('دوره‌ها');
});

// Keys pressed on the focused active tab (the first): the tab that has the focus then, and the one
// picked. The arrows move the focus alone; the tab after the first is to its left in a
// right-to-left page, and the focus goes round from either end.
const KEYS: Array<{ direction: 'rtl' | 'ltr'; keys: string[]; focused: string; picked: string }> = [
  { direction: 'rtl', keys: ['ArrowLeft'], focused: 'incomes', picked: 'expenses' },
  { direction: 'rtl', keys: ['ArrowLeft', 'Enter'], focused: 'incomes', picked: 'incomes' },
  { direction: 'rtl', keys: ['ArrowLeft', 'ArrowLeft', ' '], focused: 'imprest', picked: 'imprest' },
  { direction: 'rtl', keys: ['ArrowRight'], focused: 'imprest', picked: 'expenses' },
  { direction: 'rtl', keys: ['ArrowLeft', 'ArrowRight'], focused: 'expenses', picked: 'expenses' },
  { direction: 'ltr', keys: ['ArrowRight', 'Enter'], focused: 'incomes', picked: 'incomes' },
  { direction: 'ltr', keys: ['ArrowLeft'], focused: 'imprest', picked: 'expenses' },
  { direction: 'rtl', keys: ['End', 'Enter'], focused: 'imprest', picked: 'imprest' },
  { direction: 'rtl', keys: ['End', 'Home', ' '], focused: 'expenses', picked: 'expenses' },
  { direction: 'rtl', keys: ['ArrowDown', 'ArrowUp'], focused: 'expenses', picked: 'expenses' },
];

test.each(KEYS)('$direction: $keys moves the focus to $focused and picks $picked', ({ direction, keys, focused, picked }) => {
  render(<Screen direction={direction} />);
  act(() => tab('هزینه‌ها').focus());
  for (const key of keys) {
    const down = fireEvent.keyDown(document.activeElement!, { key });
    // Keys the bar takes move nothing else (the page does not scroll under it).
    if (!key.startsWith('Arrow') || key === 'ArrowUp' || key === 'ArrowDown') expect(down).toBe(false);
  }
  expect(document.activeElement).toBe(document.getElementById(`cf-tab-${focused}`));
  expect(selected()).toEqual([`cf-tab-${picked}`]);
  expect(document.getElementById(`cf-tab-${picked}`)!.tabIndex).toBe(0);
});
