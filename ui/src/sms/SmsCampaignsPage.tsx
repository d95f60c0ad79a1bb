// The SMS screen at /sms-campaigns: three counters above five tabs (campaigns, a new campaign,
// templates, the log, the gateway's settings). On opening it loads the contacts, the SMS settings,
// the templates, the campaigns and the first log page, each failure silent, and it announces the
// outcome of a direct send once.

import { useEffect, useState } from 'react';
import { onServerPcOnly } from '../kit/commandClient';
import { ServerPcOnly } from '../kit/ServerPcOnly';
import { Card, Tabs, Typography, message } from 'antd';
import { FileTextOutlined, HistoryOutlined, NotificationOutlined, PlusCircleOutlined, SettingOutlined } from '@ant-design/icons';
import { formatNumber } from '../kit/persian';
import { useContactsStore } from '../contacts/contactsStore';
import { CampaignsTab } from './CampaignsTab';
import { GatewaySettingsTab } from './GatewaySettingsTab';
import { NewCampaignTab } from './NewCampaignTab';
import { SmsLogTab, SMS_LOG_PAGE_SIZE } from './SmsLogTab';
import { TemplatesTab } from './TemplatesTab';
import { SMS_GATEWAY_DISPLAY_NAME, useSmsStore } from './smsStore';

function Counter({ label, value, color }: { label: string; value: number; color: string }) {
  return (
    <Card size="small" style={{ minWidth: 140 }}>
      <Typography.Text type="secondary">{label}</Typography.Text>{' '}
      <strong style={{ color, fontSize: 18 }}>{formatNumber(value)}</strong>
    </Card>
  );
}

// On a PC in client mode the LAN server serves no SMS command: the screen says so and reads nothing.
export function SmsCampaignsPage() {
  return onServerPcOnly('get_sms_campaigns') ? (
    <div data-sms-page>
      <ServerPcOnly what="پیامک و کمپین‌ها" />
    </div>
  ) : (
    <Campaigns />
  );
}

function Campaigns() {
  const campaigns = useSmsStore((s) => s.campaigns);
  const templates = useSmsStore((s) => s.templates);
  const sendResult = useSmsStore((s) => s.sendResult);
  const [tab, setTab] = useState('campaigns');

  useEffect(() => {
    const sms = useSmsStore.getState();
    const quiet = () => {};
    useContactsStore.getState().fetchContacts().catch(quiet);
    sms.fetchSettings().catch(quiet);
    sms.fetchTemplates().catch(quiet);
    sms.fetchCampaigns().catch(quiet);
    sms.fetchSmsLog(SMS_LOG_PAGE_SIZE, 0, null).catch(quiet);
  }, []);

  useEffect(() => {
    if (!sendResult) return;
    if (sendResult.success) message.success(sendResult.message);
    else message.error(sendResult.message);
    useSmsStore.getState().clearSendResult();
  }, [sendResult]);

  const completed = campaigns.filter((c) => c.status === 'completed').length;

  return (
    <div className="list-page" data-screen="sms-campaigns" style={{ padding: 16 }}>
      <div className="list-page-toolbar" style={{ display: 'flex', flexWrap: 'wrap', gap: 12, marginBottom: 12 }}>
        <Counter label="کمپین‌ها:" value={campaigns.length} color="#1677ff" />
        <Counter label="تکمیل‌شده:" value={completed} color="#52c41a" />
        <Counter label="قالب‌ها:" value={templates.length} color="#722ed1" />
      </div>
      <Card className="list-page-card" size="small">
        <Typography.Title level={4} style={{ marginTop: 0 }}>مدیریت پیامک و کمپین‌ها</Typography.Title>
        <Tabs
          activeKey={tab}
          onChange={setTab}
          items={[
            { key: 'campaigns', label: <span><NotificationOutlined /> کمپین‌ها</span>,
              children: <CampaignsTab onNewCampaign={() => setTab('new_campaign')} /> },
            { key: 'new_campaign', label: <span><PlusCircleOutlined /> کمپین جدید</span>,
              children: <NewCampaignTab onSent={() => setTab('campaigns')} /> },
            { key: 'templates', label: <span><FileTextOutlined /> قالب‌ها</span>, children: <TemplatesTab /> },
            { key: 'sms_log', label: <span><HistoryOutlined /> سابقه پیامک</span>, children: <SmsLogTab /> },
            {
              key: 'settings',
              label: <span><SettingOutlined /> {`تنظیمات ${SMS_GATEWAY_DISPLAY_NAME}`}</span>,
              children: <GatewaySettingsTab />,
            },
          ]}
        />
      </Card>
    </div>
  );
}
