// The about panel: the product's name, tagline and version, and the way to its download page.

import { Button, Typography } from 'antd';
import { DownloadOutlined } from '@ant-design/icons';
import { openAddress } from '../kit/actionFeedback';
import { DOWNLOAD_PAGE, PRODUCT_NAME, PRODUCT_TAGLINE, PRODUCT_VERSION } from '../kit/siteLinks';

export function AboutPanel() {
  return (
    <div data-settings-panel="about">
      <Typography.Text strong style={{ fontSize: 16, display: 'block' }}>{PRODUCT_NAME}</Typography.Text>
      <Typography.Text type="secondary" style={{ display: 'block' }}>{`Varqesh — ${PRODUCT_TAGLINE}`}</Typography.Text>
      <Typography.Text style={{ display: 'block', margin: '4px 0 12px' }} data-version>{`نسخه ${PRODUCT_VERSION}`}</Typography.Text>
      <Button type="primary" icon={<DownloadOutlined />} onClick={() => openAddress(DOWNLOAD_PAGE)}>دانلود و بررسی به‌روزرسانی</Button>
    </div>
  );
}
