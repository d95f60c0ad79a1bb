// A card of the settings screen: a title with a line on what it holds, and a coloured tag.

import type { ReactNode } from 'react';
import { Card, Tag, Typography } from 'antd';

interface Props {
  title: string;
  description: string;
  tag: string;
  tagColor: string;
  children: ReactNode;
}

export function SettingsCard({ title, description, tag, tagColor, children }: Props) {
  return (
    <Card
      className="invoice-settings-card"
      data-settings-card={title}
      title={
        <div style={{ whiteSpace: 'normal', padding: '8px 0' }}>
          <div>{title}</div>
          <Typography.Text type="secondary" style={{ fontSize: 12, fontWeight: 'normal' }}>{description}</Typography.Text>
        </div>
      }
      extra={<Tag color={tagColor}>{tag}</Tag>}
    >
      {children}
    </Card>
  );
}
