// The network panel of the settings screen: signing in to another PC's LAN server so that this
// program works on that PC's book (client mode), signing out again, and letting this PC serve its
// own book to the LAN. A change of mode counts from the next page load, so signing in or out
// reloads the page; the server role counts from the program's next start.

import { useEffect, useState } from 'react';
import { Alert, Button, Input, InputNumber, Space, Switch, Typography, message } from 'antd';
import { ApiOutlined, DisconnectOutlined } from '@ant-design/icons';
import { SESSION_ENDED_MESSAGE, errorText } from '../kit/commandClient';
import { SettingsCard } from '../settings/SettingsCard';
import { DEFAULT_SERVER_PORT, useNetworkStore } from './networkStore';

const label = (text: string) => <Typography.Text style={{ display: 'block', marginBottom: 4 }}>{text}</Typography.Text>;
const ltr = { direction: 'ltr', textAlign: 'left' } as const;

function reloadPage() {
  window.location.reload();
}

function ClientCard() {
  const clientMode = useNetworkStore((s) => s.clientMode);
  const serverUrl = useNetworkStore((s) => s.serverUrl);
  // A session the server no longer knows: the sign-in is offered again, for the same server.
  const sessionEnded = useNetworkStore((s) => s.sessionEnded);
  const [address, setAddress] = useState(serverUrl);
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState('');

  const signIn = async () => {
    setBusy(true);
    setFailure('');
    try {
      await useNetworkStore.getState().signIn(address, username, password);
      reloadPage();
    } catch (error) {
      setFailure(errorText(error, 'ورود به سرور ناموفق بود'));
      setBusy(false);
    }
  };

  const signOut = async () => {
    setBusy(true);
    await useNetworkStore.getState().signOut();
    reloadPage();
  };

  return (
    <SettingsCard title="اتصال به سرور شبکه" tag="کلاینت" tagColor="blue"
      description="این برنامه به‌جای دفتر همین رایانه با دفتر رایانه سرور کار کند.">
      {clientMode && !sessionEnded ? (
        <Space direction="vertical" style={{ width: '100%' }}>
          <Alert type="success" showIcon data-network-connected
            message={<span>این برنامه به سرور <bdi style={ltr}>{serverUrl}</bdi> وصل است.</span>} />
          <Button icon={<DisconnectOutlined />} loading={busy} onClick={signOut}>
            قطع اتصال و کار با دفتر همین رایانه
          </Button>
        </Space>
      ) : (
        <div style={{ maxWidth: 420 }}>
          {sessionEnded ? (
            <Alert type="warning" showIcon style={{ marginBottom: 12 }} message={SESSION_ENDED_MESSAGE} data-network-session-ended />
          ) : null}
          <div style={{ marginBottom: 12 }}>
            {label('نشانی سرور')}
            <Input style={ltr} placeholder="192.168.1.10:19311" value={address} data-network-field="server_url"
              onChange={(e) => setAddress(e.target.value)} />
          </div>
          <div style={{ marginBottom: 12 }}>
            {label('نام کاربری')}
            <Input style={ltr} autoComplete="off" value={username} data-network-field="username"
              onChange={(e) => setUsername(e.target.value)} />
          </div>
          <div style={{ marginBottom: 12 }}>
            {label('رمز عبور')}
            <Input.Password autoComplete="off" value={password} data-network-field="password"
              onChange={(e) => setPassword(e.target.value)} onPressEnter={signIn} />
          </div>
          {failure ? <Alert type="error" showIcon style={{ marginBottom: 12 }} message={failure} data-network-error /> : null}
          <Button type="primary" icon={<ApiOutlined />} loading={busy} disabled={!address.trim() || !username.trim()}
            onClick={signIn}>
            {sessionEnded ? 'ورود دوباره' : 'ورود و اتصال'}
          </Button>
          {sessionEnded ? (
            <Button icon={<DisconnectOutlined />} loading={busy} onClick={signOut} style={{ marginInlineStart: 8 }}>
              قطع اتصال و کار با دفتر همین رایانه
            </Button>
          ) : null}
        </div>
      )}
    </SettingsCard>
  );
}

function ServerCard() {
  const serving = useNetworkStore((s) => s.serving);
  const storedPort = useNetworkStore((s) => s.serverPort);
  const [on, setOn] = useState(serving);
  const [port, setPort] = useState<number>(storedPort);

  useEffect(() => {
    useNetworkStore.getState().load()
      .then(() => {
        const { serving: s, serverPort } = useNetworkStore.getState();
        setOn(s);
        setPort(serverPort);
      })
      .catch(() => {});
  }, []);

  const save = async () => {
    try {
      await useNetworkStore.getState().saveServing(on, port);
      message.success('ذخیره شد؛ پس از اجرای دوباره برنامه اعمال می‌شود');
    } catch (error) {
      message.error(errorText(error, 'ذخیره ناموفق بود'));
    }
  };

  return (
    <SettingsCard title="سرور شبکه" tag="سرور" tagColor="purple"
      description="دفتر همین رایانه در شبکه در اختیار رایانه‌های دیگر قرار گیرد.">
      <Space direction="vertical" data-network-server>
        <Space>
          <Switch checked={on} onChange={setOn} data-network-field="serving" />
          <Typography.Text>دفتر این رایانه در شبکه در دسترس باشد</Typography.Text>
        </Space>
        <div>
          {label('درگاه (پورت)')}
          <InputNumber min={1} max={65535} precision={0} style={{ ...ltr, width: 160 }} value={port}
            data-network-field="port" onChange={(v) => setPort(typeof v === 'number' ? v : DEFAULT_SERVER_PORT)} />
        </div>
        <Typography.Text type="secondary">تغییر پس از اجرای دوباره برنامه اعمال می‌شود.</Typography.Text>
        <Button onClick={save}>ذخیره</Button>
      </Space>
    </SettingsCard>
  );
}

export function NetworkPanel() {
  const clientMode = useNetworkStore((s) => s.clientMode);
  return (
    <div data-network-panel>
      <ClientCard />
      {clientMode ? null : <ServerCard />}
    </div>
  );
}
