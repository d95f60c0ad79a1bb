// A tooltip that costs nothing until the pointer first comes over its element. A table of a
// hundred rows with four action buttons each would otherwise build four hundred tooltip triggers
// (each with its hooks, observers and styles) before its first rows are drawn; most of them are
// never pointed at. Until then the element carries only its own handlers; the first time the pointer
// enters it the antd Tooltip is put around it, open at once, and behaves as usual from then on
// (antd's tooltip opens on hover alone, so nothing is lost for the keyboard).

import { cloneElement, useState, type MouseEvent, type ReactElement, type ReactNode } from 'react';
import { Tooltip } from 'antd';

interface Props {
  title: ReactNode;
  children: ReactElement<{ onMouseEnter?: (event: MouseEvent) => void }>;
}

export function HoverTooltip({ title, children }: Props) {
  const [armed, setArmed] = useState(false);
  if (armed) {
    return (
      <Tooltip title={title} defaultOpen>
        {children}
      </Tooltip>
    );
  }
  return cloneElement(children, {
    onMouseEnter: (event: MouseEvent) => {
      children.props.onMouseEnter?.(event);
      setArmed(true);
    },
  });
}
