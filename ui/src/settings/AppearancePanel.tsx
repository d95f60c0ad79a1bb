// The appearance panel: the zoom of the whole page, automatic (smaller on narrow screens) or a
// fixed factor. The choice lives only in this PC's local storage, not in the book.

import { useState } from 'react';
import { Segmented, Tooltip, Typography, message } from 'antd';
import {
  ZOOM_OVERRIDE_CHOICES, automaticZoom, clearZoomOverride, readZoomOverride, setZoomOverride,
} from '../kit/density';

const AUTO = 'auto';

export function AppearancePanel() {
  const [choice, setChoice] = useState<number | typeof AUTO>(() => readZoomOverride() ?? AUTO);

  const choose = (value: number | typeof AUTO) => {
    setChoice(value);
    if (value === AUTO) {
      clearZoomOverride();
      message.success('بزرگ‌نمایی روی حالت خودکار تنظیم شد');
    } else {
      setZoomOverride(value);
      message.success('بزرگ‌نمایی ذخیره شد');
    }
  };

  return (
    <div data-settings-panel="appearance">
      <Tooltip title="اندازه‌ی کل رابط. «خودکار» روی مانیتورهای کوچک (عرض کمتر از ۱۴۰۰) به‌طور خودکار کمی کوچک‌نمایی می‌کند تا همه‌چیز در صفحه جا شود.">
        <Typography.Text strong style={{ display: 'inline-block', marginBottom: 8 }}>
          بزرگ‌نمایی برنامه
        </Typography.Text>
      </Tooltip>
      <div>
        <Segmented
          value={choice}
          onChange={(v) => choose(v as number | typeof AUTO)}
          options={ZOOM_OVERRIDE_CHOICES.map(({ value, label }) => ({ value: value ?? AUTO, label }))}
        />
      </div>
      <Typography.Paragraph type="secondary" style={{ marginTop: 8, marginBottom: 0 }}>
        {`در حالت خودکار الان ${Math.round(automaticZoom() * 100)}٪ اعمال می‌شود. می‌توانید با کلیدهای Ctrl و + / − هم به‌صورت موقت تغییر دهید.`}
      </Typography.Paragraph>
    </div>
  );
}
