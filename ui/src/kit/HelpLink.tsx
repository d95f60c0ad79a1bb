// A link-style help button opening the documentation of a topic on the maker's site.

import type { CSSProperties } from 'react';
import { Button, type ButtonProps } from 'antd';
import { QuestionCircleOutlined } from '@ant-design/icons';
import { openWithSystem } from './desktopShell';
import { HoverTooltip } from './HoverTooltip';
import { DOCS_CATEGORY_PAGE, docsPage, type HelpTopic } from './siteLinks';

interface Props {
  topic?: HelpTopic;
  href?: string;
  label?: string;
  iconOnly?: boolean;
  size?: ButtonProps['size'];
  style?: CSSProperties;
}

export function HelpLink({ topic, href, label = 'راهنما', iconOnly = false, size = 'small', style }: Props) {
  const address = href ?? (topic ? docsPage(topic) : DOCS_CATEGORY_PAGE);
  const open = () => {
    openWithSystem(address).catch(() => {
      window.open(address, '_blank', 'noopener,noreferrer');
    });
  };
  return (
    <HoverTooltip title={`${label} — مشاهده در سایت`}>
      <Button type="link" size={size} style={style} icon={<QuestionCircleOutlined />} onClick={open} aria-label={label}>
        {iconOnly ? null : label}
      </Button>
    </HoverTooltip>
  );
}
