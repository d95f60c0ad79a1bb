// The settings screen at /settings: a help link, then one accordion (at most one panel open, all
// closed on entry) of the preferences, the organisation's details, printing, the book and its
// backups, the SMS gateway, users and roles, and the program's version. The screen keeps nothing
// of its own: each panel reads and writes the settings store, one key at a time.

import { useEffect, type ReactNode } from 'react';
import { useSearchParams } from 'react-router-dom';
import { Collapse, message } from 'antd';
import { NetworkPanel } from '../network/NetworkPanel';
import { HelpLink } from '../kit/HelpLink';
import { SmsSettingsPanel } from '../sms/SmsSettingsPanel';
import { UsersRolesPanel } from '../users/UsersRolesPanel';
import { AboutPanel } from '../settings/AboutPanel';
import { AppearancePanel } from '../settings/AppearancePanel';
import { DataPanel } from '../settings/DataPanel';
import { OrganizationPanel } from '../settings/OrganizationPanel';
import { PrintPanel } from '../settings/PrintPanel';
import { settingsStore, useSettingsStore } from '../settings/settingsStore';
import '../settings/settings.css';

interface Panel {
  key: string;
  label: string;
  children: ReactNode;
}

function settingsPanels(): Panel[] {
  return [
    { key: 'appearance', label: 'ظاهر', children: <AppearancePanel /> },
    { key: 'organization', label: 'مجموعه، طرف‌حساب و مبالغ', children: <OrganizationPanel /> },
    { key: 'print', label: 'تنظیمات چاپ', children: <PrintPanel /> },
    { key: 'data', label: 'پشتیبان و دیتابیس', children: <DataPanel /> },
    { key: 'network', label: 'شبکه', children: <NetworkPanel /> },
    { key: 'sms', label: 'پیامک', children: <SmsSettingsPanel /> },
    { key: 'users', label: 'کاربران و نقش‌ها', children: <UsersRolesPanel /> },
    { key: 'about', label: 'درباره', children: <AboutPanel /> },
  ];
}

export function SettingsScreen() {
  const dark = useSettingsStore((s) => s.theme === 'dark');
  // "?panel=network" opens that panel (the offer to sign in to the server again leads there).
  const [params] = useSearchParams();
  const opened = params.get('panel') ?? undefined;
  // Clearing all data starts the page afresh here; the new page says what was done.
  useEffect(() => {
    if (settingsStore.getState().takeClearedNotice()) message.success('همه داده‌ها پاک شد و برنامه از نو آغاز شد');
  }, []);
  return (
    <div data-screen="settings" style={{ padding: 16 }}>
      <div style={{ display: 'flex', justifyContent: 'flex-end' }}>
        <HelpLink topic="kavandpro-settings" label="راهنمای تنظیمات" />
      </div>
      <Collapse
        accordion
        bordered={false}
        className={dark ? 'settings-collapse settings-collapse--dark' : 'settings-collapse'}
        destroyOnHidden
        key={opened}
        defaultActiveKey={opened}
        items={settingsPanels()}
      />
    </div>
  );
}
