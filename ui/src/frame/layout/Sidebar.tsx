// The right-hand sidebar: logo, menu, version and the support dialog.

import { useState } from 'react';
import { Button, Layout, Menu, Modal, Space } from 'antd';
import {
  BankOutlined, CalendarOutlined, CustomerServiceOutlined, MenuFoldOutlined, MenuUnfoldOutlined, MessageOutlined,
  SettingOutlined, SolutionOutlined, TeamOutlined, WalletOutlined,
} from '@ant-design/icons';
import { useLocation, useNavigate } from 'react-router-dom';
import { useSettingsStore } from '../../settings/settingsStore';
import { toPersianDigits } from '../../kit/persian';
import { openAddress } from '../../kit/actionFeedback';
import { useOpenedOnce } from '../../kit/onDemand';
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

interface Props {
  collapsed: boolean;
  onToggle: () => void;
}

export function Sidebar({ collapsed, onToggle }: Props) {
  const navigate = useNavigate();
  const location = useLocation();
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
        <Menu
          mode="inline"
          theme={dark ? 'dark' : 'light'}
          selectedKeys={[selectedMenuKey(location.pathname)]}
          items={MENU_ENTRIES}
          onClick={({ key }) => navigate(key)}
          style={{ flex: 1, borderInlineEnd: 'none' }}
        />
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
