// The right-hand sidebar: logo, menu, version and the support dialog.

import { useState, type CSSProperties, type KeyboardEvent } from 'react';
import { Button, Layout, Modal, Space, theme } from 'antd';
import {
  BankOutlined, CalendarOutlined, CustomerServiceOutlined, MenuFoldOutlined, MenuUnfoldOutlined, MessageOutlined,
  SettingOutlined, SolutionOutlined, TeamOutlined, WalletOutlined,
} from '@ant-design/icons';
import { useLocation, useNavigate } from 'react-router-dom';
import { useSettingsStore } from '../../settings/settingsStore';
import { toPersianDigits } from '../../kit/persian';
import { openAddress } from '../../kit/actionFeedback';
import { useOpenedOnce } from '../../kit/onDemand';
import { HoverTooltip } from '../../kit/HoverTooltip';
import { DOCS_CATEGORY_PAGE, DOWNLOAD_PAGE, PRODUCT_NAME, PRODUCT_TAGLINE, PRODUCT_VERSION, SUPPORT_TICKET_PAGE } from '../../kit/siteLinks';

export const SIDEBAR_WIDTH_COLLAPSED = 80;
export const SIDEBAR_WIDTH_EXPANDED = 200;

// One entry per screen, so that none is reached only by typing its address.
export const MENU_ENTRIES = [
  { key: '/cashflow', label: 'هزینه‌ها', icon: <WalletOutlined /> },
  { key: '/accounts', label: 'صندوق و بانک', icon: <BankOutlined /> },
  { key: '/contacts', label: 'طرف‌حساب‌ها', icon: <TeamOutlined /> },
  { key: '/calendar', label: 'تقویم مالی', icon: <CalendarOutlined /> },
  { key: '/crm', label: 'ارتباط با مشتریان', icon: <SolutionOutlined /> },
  { key: '/sms-campaigns', label: 'پیامک', icon: <MessageOutlined /> },
  { key: '/settings', label: 'تنظیمات', icon: <SettingOutlined /> },
];

const SECTION_PREFIXES = ['/contacts', '/cashflow', '/accounts', '/calendar', '/crm', '/sms-campaigns', '/settings'];

// The menu entry a path belongs to: the first section it starts with, else the path itself.
export function selectedMenuKey(pathname: string): string {
  return SECTION_PREFIXES.find((prefix) => pathname.startsWith(prefix)) ?? pathname;
}

// The screens' menu, drawn as the kit's inline menu is (its sizes and colours, from the kit's
// tokens) but of plain elements: the kit's menu measured and observed itself and built a tooltip
// for each entry, a large share of the work of the page's first render. Collapsed, an entry shows
// its icon, and its name in a tooltip when pointed at. The arrow keys move between the entries;
// Enter or Space opens one.
function ScreenMenu({ collapsed, dark }: { collapsed: boolean; dark: boolean }) {
  const navigate = useNavigate();
  const selected = selectedMenuKey(useLocation().pathname);
  // The entry the Tab key reaches: the selected one, else the first.
  const tabStop = MENU_ENTRIES.some((entry) => entry.key === selected) ? selected : MENU_ENTRIES[0].key;
  const { token } = theme.useToken();
  const colours = {
    '--screen-menu-font-size': `${token.fontSize}px`,
    '--screen-menu-color': dark ? 'rgba(255, 255, 255, 0.65)' : token.colorText,
    '--screen-menu-hover-color': dark ? '#fff' : token.colorText,
    '--screen-menu-hover-bg': dark ? 'transparent' : token.controlItemBgHover,
    '--screen-menu-selected-color': dark ? '#fff' : token.colorPrimary,
    '--screen-menu-selected-bg': dark ? token.colorPrimary : token.controlItemBgActive,
    '--screen-menu-focus': token.controlOutline,
  } as CSSProperties;

  const moveFocus = (event: KeyboardEvent<HTMLUListElement>) => {
    const step = event.key === 'ArrowDown' ? 1 : event.key === 'ArrowUp' ? -1 : 0;
    if (!step) return;
    const items = [...event.currentTarget.querySelectorAll<HTMLElement>('[role="menuitem"]')];
    const at = items.indexOf(document.activeElement as HTMLElement);
    items[(at + step + items.length) % items.length]?.focus();
    event.preventDefault();
  };

  return (
    <ul role="menu" className={`screen-menu${collapsed ? ' screen-menu-collapsed' : ''}`} style={colours} onKeyDown={moveFocus}>
      {MENU_ENTRIES.map(({ key, label, icon }) => {
        const current = key === selected;
        const entry = (
          <li
            key={key}
            role="menuitem"
            tabIndex={key === tabStop ? 0 : -1}
            aria-current={current ? 'page' : undefined}
            className={`screen-menu-item${current ? ' screen-menu-item-selected' : ''}`}
            onClick={() => navigate(key)}
            onKeyDown={(event) => {
              if (event.key !== 'Enter' && event.key !== ' ') return;
              event.preventDefault();
              navigate(key);
            }}
          >
            <span className="screen-menu-icon" aria-hidden="true">{icon}</span>
            <span className="screen-menu-label">{label}</span>
          </li>
        );
        return collapsed ? <HoverTooltip key={key} title={label} placement="left">{entry}</HoverTooltip> : entry;
      })}
    </ul>
  );
}

interface Props {
  collapsed: boolean;
  onToggle: () => void;
}

export function Sidebar({ collapsed, onToggle }: Props) {
  const dark = useSettingsStore((s) => s.theme === 'dark');
  const [supportOpen, setSupportOpen] = useState(false);
  // The support dialog is drawn from its first opening on (a closed dialog still costs its
  // components' work at the page's start).
  const supportDrawn = useOpenedOnce(supportOpen);

  return (
    <Layout.Sider
      collapsed={collapsed}
      collapsedWidth={SIDEBAR_WIDTH_COLLAPSED}
      width={SIDEBAR_WIDTH_EXPANDED}
      trigger={null}
      theme={dark ? 'dark' : 'light'}
      style={{ position: 'fixed', right: 0, top: 0, bottom: 0, height: '100vh', overflow: 'auto', zIndex: 100 }}
    >
      <div style={{ display: 'flex', flexDirection: 'column', height: '100%' }}>
        <div
          style={{
            height: collapsed ? 64 : 72,
            display: 'flex', alignItems: 'center', justifyContent: 'center', gap: 8,
            borderBottom: `1px solid ${dark ? '#303030' : '#f0f0f0'}`,
          }}
        >
          <img src="/logo.svg" alt={PRODUCT_NAME} width={collapsed ? 36 : 48} height={collapsed ? 36 : 48} />
          {!collapsed && (
            <div>
              <div style={{ fontWeight: 700 }}>{PRODUCT_NAME}</div>
              <div style={{ fontSize: 11, color: '#8c8c8c' }}>{PRODUCT_TAGLINE}</div>
            </div>
          )}
        </div>
        <div style={{ textAlign: 'center', padding: 8 }}>
          <Button
            type="text"
            aria-label={collapsed ? 'باز کردن منو' : 'بستن منو'}
            icon={collapsed ? <MenuUnfoldOutlined style={{ fontSize: 18, color: '#1677ff' }} /> : <MenuFoldOutlined style={{ fontSize: 18, color: '#1677ff' }} />}
            onClick={onToggle}
          />
        </div>
        <ScreenMenu collapsed={collapsed} dark={dark} />
        <div style={{ padding: 12, textAlign: 'center', fontSize: 12, color: '#8c8c8c' }}>
          <div>نسخه {toPersianDigits(PRODUCT_VERSION)}</div>
          <Button
            style={{ marginTop: 8 }}
            icon={<CustomerServiceOutlined />}
            title={collapsed ? 'پشتیبانی' : undefined}
            onClick={() => setSupportOpen(true)}
          >
            {collapsed ? null : 'پشتیبانی'}
          </Button>
        </div>
      </div>
      {supportDrawn && (
        <Modal open={supportOpen} title="پشتیبانی" footer={null} onCancel={() => setSupportOpen(false)}>
          <Space direction="vertical" style={{ width: '100%' }}>
            <Button block onClick={() => openAddress(DOCS_CATEGORY_PAGE)}>مستندات و راهنما</Button>
            <Button block onClick={() => openAddress(DOWNLOAD_PAGE)}>دانلود و بررسی به‌روزرسانی</Button>
            <Button block onClick={() => openAddress(SUPPORT_TICKET_PAGE)}>ارسال تیکت</Button>
          </Space>
        </Modal>
      )}
    </Layout.Sider>
  );
}
