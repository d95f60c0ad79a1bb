// The header: today's long Jalali date and the bell; zoom, search, theme and view menu.

import { useEffect, useState } from 'react';
import { Button, Space } from 'antd';
import { CheckOutlined, EyeOutlined, MoonOutlined, SearchOutlined, SunOutlined, ZoomInOutlined, ZoomOutOutlined } from '@ant-design/icons';
import { useNavigate } from 'react-router-dom';
import { settingsStore, useSettingsStore, type DashboardLayout } from '../../settings/settingsStore';
import { useContactsStore } from '../../contacts/contactsStore';
import { todayLongJalali } from '../../kit/dates';
import { ClickDropdown } from '../../kit/ClickPopups';
import { HoverTooltip } from '../../kit/HoverTooltip';
import { onDemand, preloadWhenIdle, useOpenedOnce } from '../../kit/onDemand';
import { NotificationBell } from '../../notifications/NotificationBell';

// The search window is a chunk of its own, fetched once the page is idle.
const SearchDialog = onDemand(async () => (await import('./SearchDialog')).SearchDialog);

// Each layout is shown by a screen of its own: choosing one opens it.
export const DASHBOARD_LAYOUTS: ReadonlyArray<{ id: DashboardLayout; label: string; description: string; path: string }> = [
  { id: 'imprest', label: 'تنخواه', description: 'نمای دوره‌های تنخواه، مانده و هزینه‌های اخیر', path: '/cashflow' },
  { id: 'calendar', label: 'تقویم مالی', description: 'نمایش تقویم مالی با رویدادها و یادآوری‌ها', path: '/calendar' },
];

export const ZOOM_MIN = 70;
export const ZOOM_MAX = 150;
export const ZOOM_STEP = 10;

// The date shown in the header, moved on at midnight.
function useTodayLong(): string {
  const [text, setText] = useState(() => todayLongJalali());
  useEffect(() => {
    const timer = setInterval(() => setText(todayLongJalali()), 60_000);
    return () => clearInterval(timer);
  }, []);
  return text;
}

export function AppHeader() {
  const navigate = useNavigate();
  const today = useTodayLong();
  const uiZoom = useSettingsStore((s) => s.uiZoom);
  const theme = useSettingsStore((s) => s.theme);
  const dashboardLayout = useSettingsStore((s) => s.dashboardLayout);
  const [searchOpen, setSearchOpen] = useState(false);
  const [searchLoading, setSearchLoading] = useState(false);
  const searchDrawn = useOpenedOnce(searchOpen);
  const dark = theme === 'dark';
  useEffect(() => preloadWhenIdle(SearchDialog), []);

  const openSearch = () => {
    setSearchOpen(true);
    setSearchLoading(true);
    // The expenses are asked for as the text is typed.
    useContactsStore.getState().loadContacts().catch(() => {}).finally(() => setSearchLoading(false));
  };

  const toggleTheme = () => {
    const next = dark ? 'light' : 'dark';
    settingsStore.getState().setTheme(next);
    void settingsStore.getState().saveSetting('theme', next);
  };

  const chooseLayout = (id: DashboardLayout) => {
    const layout = DASHBOARD_LAYOUTS.find((l) => l.id === id);
    if (!layout) return;
    if (id !== dashboardLayout) {
      settingsStore.getState().setDashboardLayout(id);
      void settingsStore.getState().saveSetting('dashboard_layout', id);
    }
    navigate(layout.path);
  };

  const viewMenu = {
    items: [
      {
        key: 'layout',
        label: 'طرح داشبورد',
        children: DASHBOARD_LAYOUTS.map((l) => ({
          key: `layout:${l.id}`,
          label: <span title={l.description}>{l.label}</span>,
          icon: l.id === dashboardLayout ? <CheckOutlined /> : undefined,
        })),
      },
      { key: 'appearance', label: 'تنظیمات ظاهر' },
    ],
    onClick: ({ key }: { key: string }) => {
      if (key === 'appearance') navigate('/settings');
      else if (key.startsWith('layout:')) chooseLayout(key.slice(7) as DashboardLayout);
    },
  };

  return (
    <header
      className="main-layout-header"
      style={{
        display: 'flex', alignItems: 'center', justifyContent: 'space-between', padding: '10px 24px',
        background: dark ? '#1f1f1f' : '#fff', boxShadow: '0 1px 4px rgba(0,0,0,0.06)',
      }}
    >
      <Space size="middle">
        <span data-testid="header-date" style={{ fontSize: 18, fontWeight: 700 }}>{today}</span>
        <NotificationBell />
      </Space>
      <Space size="small">
        <HoverTooltip title="کوچک کردن نوشته‌ها و آیتم‌ها">
          <Button
            type="text" icon={<ZoomOutOutlined />} aria-label="کوچک کردن نوشته‌ها و آیتم‌ها"
            disabled={uiZoom <= ZOOM_MIN}
            onClick={() => settingsStore.getState().setUiZoom(uiZoom - ZOOM_STEP)}
          />
        </HoverTooltip>
        <HoverTooltip title="بزرگ کردن نوشته‌ها و آیتم‌ها">
          <Button
            type="text" icon={<ZoomInOutlined />} aria-label="بزرگ کردن نوشته‌ها و آیتم‌ها"
            disabled={uiZoom >= ZOOM_MAX}
            onClick={() => settingsStore.getState().setUiZoom(uiZoom + ZOOM_STEP)}
          />
        </HoverTooltip>
        <HoverTooltip title="جستجو">
          <Button type="text" icon={<SearchOutlined />} aria-label="جستجو" onClick={openSearch} />
        </HoverTooltip>
        <HoverTooltip title={dark ? 'حالت روشن' : 'حالت تاریک'}>
          <Button type="text" icon={dark ? <SunOutlined /> : <MoonOutlined />} aria-label={dark ? 'حالت روشن' : 'حالت تاریک'} onClick={toggleTheme} />
        </HoverTooltip>
        <ClickDropdown menu={viewMenu}>
          <Button type="text" icon={<EyeOutlined />}>نمایش</Button>
        </ClickDropdown>
      </Space>
      {searchDrawn && <SearchDialog open={searchOpen} loading={searchLoading} onClose={() => setSearchOpen(false)} />}
    </header>
  );
}
