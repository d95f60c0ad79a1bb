// The component kit's styles for the first screen, made when the page is built instead of at every
// start. The kit writes each component's style sheet at run time the first time it draws it, a large
// share of the start's work; given a sheet that ends with the kit's map of style paths to hashes, it
// takes each style found in the map as loaded and makes and inserts only the others. A path holds
// the hash of the kit's tokens, so the sheet is made under the page's own providers (kitTheme.tsx)
// for the light theme at the density of screens 1500 px wide and more; a dark page, another density
// or a component missing from the sheet has its styles made at run time as before. The frame's
// kitStyles.test.tsx holds the sheet to what the first screen draws.

import type { ReactElement } from 'react';
import { renderToString } from 'react-dom/server';
import { createCache, extractStyle, StyleProvider } from '@ant-design/cssinjs';
import {
  Alert, Badge, Button, Cascader, ConfigProvider, DatePicker, Dropdown, Empty, Input, Layout, List, Modal,
  Popconfirm, Popover, Progress, Select, Space, Spin, Table, Tabs, Tag, Tooltip, Typography,
} from 'antd';
import { DENSITY_PRESETS, type DensityName } from './density';
import { PersianKit, kitConfig } from './kitTheme';

// Every kit component the frame and the cashflow screen draw before the user does anything, in the
// forms that give them styles of their own.
export function FirstScreenKit(): ReactElement {
  const columns = [{ title: 'a', dataIndex: 'a' }, { title: 'b', dataIndex: 'b', render: () => <Tag color="green">b</Tag> }];
  return (
    <Layout>
      <Layout.Sider collapsed />
      <Layout>
        <Layout.Header>
          <Space>
            <Button type="primary">a</Button>
            <Button type="text" shape="circle" loading>a</Button>
            <Dropdown.Button menu={{ items: [{ key: 'a', label: 'a' }] }}>a</Dropdown.Button>
            <Dropdown menu={{ items: [{ key: 'a', label: 'a' }] }}><span>a</span></Dropdown>
            <Tooltip title="a"><span>a</span></Tooltip>
            <Popover content="a"><span>a</span></Popover>
            <Popconfirm title="a"><span>a</span></Popconfirm>
            <Badge count={1}><span>a</span></Badge>
          </Space>
        </Layout.Header>
        <Layout.Content>
          <Typography.Text type="secondary">a</Typography.Text>
          <Input allowClear />
          <Input.Search />
          <Select options={[{ value: 'a', label: 'a' }]} value="a" />
          <Cascader options={[{ value: 'a', label: 'a' }]} />
          <DatePicker />
          <Tabs items={[{ key: 'a', label: 'a', children: <Table size="small" columns={columns} dataSource={[{ key: 1, a: 1, b: 2 }]} pagination={{ total: 50, showSizeChanger: true }} scroll={{ x: 1100, y: 300 }} /> }]} />
          <Table size="small" columns={columns} dataSource={[]} loading />
          <Empty />
          <List dataSource={['a']} renderItem={(a) => <List.Item>{a}</List.Item>} />
          <Spin />
          <Alert message="a" />
          <Progress percent={10} />
          <Modal open={false} />
        </Layout.Content>
        <Layout.Footer>a</Layout.Footer>
      </Layout>
    </Layout>
  );
}

// The sheet of the kit's styles for the light theme at a density, with the map of their paths.
export function kitStyleSheet(density: DensityName): string {
  const cache = createCache();
  renderToString(
    <StyleProvider cache={cache}>
      <PersianKit>
        <ConfigProvider {...kitConfig(DENSITY_PRESETS[density], 'light')}>
          <FirstScreenKit />
        </ConfigProvider>
      </PersianKit>
    </StyleProvider>,
  );
  return extractStyle(cache, { plain: true, types: 'style' });
}
