// The printing panel: the colour of printed reports, and the paper size and orientation of the
// ordinary and the official prints. Each choice is saved as it is made.

import { useEffect, useRef } from 'react';
import { Col, Row, Select, Space, Typography } from 'antd';
import type { SettingKey } from '../contract/commands';
import { SettingsCard } from './SettingsCard';
import { saveAndTell } from './saveFeedback';
import { settingsStore, useSettingsStore } from './settingsStore';
import type { EditedField } from './settingsEnvironment';

const SIZES = [
  { value: 'a4', label: 'A4' },
  { value: 'a5', label: 'A5' },
];
const ORIENTATIONS = [
  { value: 'portrait', label: 'عمودی' },
  { value: 'landscape', label: 'افقی' },
];

type PrintField = Extract<EditedField, `print${string}`>;

function change(field: PrintField, key: SettingKey, value: string) {
  const store = settingsStore.getState();
  store.setField(field, value);
  void saveAndTell(() => store.saveField(key, value), 'تنظیمات چاپ ذخیره شد');
}

function PaperChoice({ title, sizeField, sizeKey, orientationField, orientationKey }: {
  title: string; sizeField: PrintField; sizeKey: SettingKey; orientationField: PrintField; orientationKey: SettingKey;
}) {
  const size = useSettingsStore((s) => s[sizeField]);
  const orientation = useSettingsStore((s) => s[orientationField]);
  return (
    <div data-print-choice={sizeKey}>
      <Typography.Text strong style={{ display: 'block', marginBottom: 4 }}>{title}</Typography.Text>
      <Space>
        <Select style={{ width: 100 }} value={size} options={SIZES} aria-label="اندازه کاغذ"
          onChange={(v: string) => change(sizeField, sizeKey, v)} />
        <Select style={{ width: 110 }} value={orientation} options={ORIENTATIONS} aria-label="جهت چاپ"
          onChange={(v: string) => change(orientationField, orientationKey, v)} />
      </Space>
    </div>
  );
}

// The colour shows as it is dragged; it is saved, and said so, once the picker closes on a colour
// (the element's own change event), not at every step of the drag.
function ThemeColorPicker({ color }: { color: string }) {
  const picker = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const element = picker.current;
    if (!element) return undefined;
    const chosen = () => change('printThemeColor', 'print_theme_color', element.value);
    element.addEventListener('change', chosen);
    return () => element.removeEventListener('change', chosen);
  }, []);
  return (
    <input ref={picker} type="color" value={color} style={{ width: 48, height: 32, padding: 0, border: 'none', background: 'none' }}
      aria-label="رنگ تم گزارش‌های چاپی" data-settings-field="print_theme_color"
      onChange={(e) => settingsStore.getState().setField('printThemeColor', e.target.value)} />
  );
}

export function PrintPanel() {
  const color = useSettingsStore((s) => s.printThemeColor);
  return (
    <div className="invoice-settings-layout" data-settings-panel="print">
      <SettingsCard title="ظاهر و چاپ" description="رنگ، اندازه کاغذ و جهت چاپ گزارش‌ها و فاکتورها" tag="چاپ" tagColor="cyan">
        <Row gutter={[16, 16]}>
          <Col xs={24} md={8}>
            <Typography.Text strong style={{ display: 'block', marginBottom: 4 }}>رنگ تم گزارش‌های چاپی</Typography.Text>
            <ThemeColorPicker color={color} />
          </Col>
          <Col xs={24} md={8}>
            <PaperChoice title="چاپ عادی (پیش‌فرض: A4 عمودی)"
              sizeField="printUnofficialPageSize" sizeKey="print_unofficial_page_size"
              orientationField="printUnofficialOrientation" orientationKey="print_unofficial_orientation" />
          </Col>
          <Col xs={24} md={8}>
            <PaperChoice title="چاپ رسمی (پیش‌فرض: A4 افقی)"
              sizeField="printOfficialPageSize" sizeKey="print_official_page_size"
              orientationField="printOfficialOrientation" orientationKey="print_official_orientation" />
          </Col>
        </Row>
      </SettingsCard>
    </div>
  );
}
