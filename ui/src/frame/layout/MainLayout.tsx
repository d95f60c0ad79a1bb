// The layout route: fixed sidebar on the right, and beside it the header, the screen and a footer
// with the path of the open database.

import { useState } from 'react';
import { Layout, Typography, theme } from 'antd';
import { DatabaseOutlined } from '@ant-design/icons';
import { Outlet } from 'react-router-dom';
import { FilePath } from '../../kit/FilePath';
import { HoverTooltip } from '../../kit/HoverTooltip';
import { useSettingsStore } from '../../settings/settingsStore';
import { AppHeader } from './AppHeader';
import { SIDEBAR_WIDTH_COLLAPSED, SIDEBAR_WIDTH_EXPANDED, Sidebar } from './Sidebar';

// The open book's path, cut short with an ellipsis where it does not fit, and whole in its tooltip.
// A path reads left to right: set apart from the right-to-left page, its slashes stay where they are
// ("/home/…/varqesh.db", not "home/…/varqesh.db/"). The ellipsis is the style sheet's alone: the
// kit's own ellipsis measures the text after each render to know whether it was cut, a layout of the
// whole page before the first screen is shown, for a tooltip this path always has.
const PATH_STYLE = { fontSize: 12, maxWidth: '100%', overflow: 'hidden', whiteSpace: 'nowrap', textOverflow: 'ellipsis' } as const;

export function DatabasePath({ path }: { path: string }) {
  const text = (
    <Typography.Text type="secondary" data-testid="database-path" style={PATH_STYLE}>
      <DatabaseOutlined style={{ marginRight: 6 }} />
      {path ? <FilePath path={path} /> : 'دیتابیسی متصل نیست'}
    </Typography.Text>
  );
  return path ? <HoverTooltip title={<FilePath path={path} />}>{text}</HoverTooltip> : text;
}

export function MainLayout() {
  const [collapsed, setCollapsed] = useState(true);
  const databasePath = useSettingsStore((s) => s.databasePath);
  const dark = useSettingsStore((s) => s.theme === 'dark');
  const { token } = theme.useToken();

  // The layout is told it has a sidebar: the kit learns it from the sidebar's own mount, after the
  // first paint, and then changed the page's outer box and laid the whole page out again.
  return (
    <Layout hasSider style={{ height: '100vh' }}>
      <Sidebar collapsed={collapsed} onToggle={() => setCollapsed((c) => !c)} />
      <Layout
        style={{
          marginRight: collapsed ? SIDEBAR_WIDTH_COLLAPSED : SIDEBAR_WIDTH_EXPANDED,
          transition: 'margin-right 0.2s',
          height: '100vh',
          display: 'flex',
          flexDirection: 'column',
        }}
      >
        <AppHeader />
        <Layout.Content
          className="main-layout-content"
          style={{
            margin: '8px 8px 0',
            padding: '10px 12px',
            overflow: 'auto',
            flex: 1,
            borderRadius: token.borderRadiusLG,
            background: dark ? '#141414' : token.colorBgContainer,
          }}
        >
          <Outlet />
        </Layout.Content>
        <Layout.Footer
          style={{ padding: '6px 16px', borderTop: `1px solid ${token.colorBorderSecondary}`, display: 'flex', justifyContent: 'flex-end', direction: 'ltr' }}
        >
          <DatabasePath path={databasePath} />
        </Layout.Footer>
      </Layout>
    </Layout>
  );
}
