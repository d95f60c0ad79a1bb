// What a screen or a part of one that the LAN server does not serve shows on a PC in client mode
// (the command client's `onServerPcOnly`): that it works on the server PC. Nothing is sent for it.

import { Card, Empty, Typography } from 'antd';
import { SERVER_PC_ONLY_MESSAGE } from './commandClient';

// The sentence for `what` ("ارتباط با مشتریان (CRM)", "پیامک", ...), or the general one.
export const serverPcOnlyText = (what?: string) =>
  what ? `${what} فقط روی رایانه سرور کار می‌کند؛ آن را در برنامه همان رایانه باز کنید.` : SERVER_PC_ONLY_MESSAGE;

export function ServerPcOnlyText({ what }: { what?: string }) {
  return (
    <Typography.Text type="secondary" data-server-pc-only>
      {serverPcOnlyText(what)}
    </Typography.Text>
  );
}

// A whole screen (or panel) in a card, as an empty state.
export function ServerPcOnly({ what, card = true }: { what?: string; card?: boolean }) {
  const empty = <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={<ServerPcOnlyText what={what} />} />;
  return card ? <Card size="small">{empty}</Card> : empty;
}
