// A tab bar for the kit's Tabs (its `renderTabBar`) that draws the bar once, from its props alone.
// The kit's own bar measures itself and every tab in effects after it is put in the page, places
// its ink line a frame later from those measures and is drawn again with them, which costs a
// screen's first draw a good share of its time. This one draws the same markup with the kit's
// class names, so the kit's style sheet styles it as before; the active tab's ink line is drawn
// inside that tab, as wide as it, with no measure. It does not scroll its tabs or fold them into a
// "more" menu: it is for a bar whose few tabs always fit.
//
// It keeps what the kit's bar gives the keyboard and assistive technology: the tab list, each tab
// named by the ids the kit's panes point at (`${id}-tab-${key}` labels `${id}-panel-${key}`), the
// active tab alone in the page's Tab order, the arrow keys (in the page's direction), Home and End
// moving the focus along the tabs, and Enter or Space picking the focused one.

import {
  isValidElement, useContext, useEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type MouseEvent,
  type ReactNode,
} from 'react';
import { ConfigProvider, type TabsProps } from 'antd';

type TabBarProps = Parameters<NonNullable<TabsProps['renderTabBar']>>[0];
type TabItem = NonNullable<TabsProps['items']>[number];

export interface PlainTabBarProps extends TabBarProps {
  // The items given to the Tabs.
  items: TabItem[];
}

interface TabNodeProps {
  prefixCls: string;
  id: string;
  item: TabItem;
  active: boolean;
  focused: boolean;
  position: number;
  count: number;
  style?: CSSProperties;
  onPick: (e: MouseEvent) => void;
  onKeyDown: (e: KeyboardEvent) => void;
  onFocus: () => void;
  onBlur: () => void;
  onMouseDown: () => void;
  onMouseUp: () => void;
}

function TabNode({
  prefixCls, id, item, active, focused, position, count, style, onPick, onKeyDown, onFocus, onBlur, onMouseDown, onMouseUp,
}: TabNodeProps) {
  const { key, label, icon, disabled } = item;
  const tabCls = `${prefixCls}-tab`;
  const button = useRef<HTMLDivElement>(null);
  // The focus moved here by the keyboard goes to this tab's button.
  useEffect(() => {
    if (focused) button.current?.focus();
  }, [focused]);
  const pick = (e: MouseEvent) => {
    if (!disabled) onPick(e);
  };
  const classes = [tabCls];
  if (active) classes.push(`${tabCls}-active`);
  if (disabled) classes.push(`${tabCls}-disabled`);
  if (focused) classes.push(`${tabCls}-focus`);
  return (
    <div data-node-key={key} className={classes.join(' ')} style={style} onClick={pick}>
      <div
        ref={button}
        role="tab"
        aria-selected={active}
        id={id ? `${id}-tab-${key}` : undefined}
        className={`${tabCls}-btn`}
        aria-controls={id ? `${id}-panel-${key}` : undefined}
        aria-disabled={disabled}
        tabIndex={disabled ? undefined : active ? 0 : -1}
        onClick={(e) => {
          e.stopPropagation();
          pick(e);
        }}
        onKeyDown={onKeyDown}
        onMouseDown={onMouseDown}
        onMouseUp={onMouseUp}
        onFocus={onFocus}
        onBlur={onBlur}
      >
        {focused && (
          <div aria-live="polite" style={{ width: 0, height: 0, position: 'absolute', overflow: 'hidden', opacity: 0 }}>
            {`Tab ${position} of ${count}`}
          </div>
        )}
        {icon && <span className={`${tabCls}-icon`}>{icon}</span>}
        {icon && typeof label === 'string' ? <span>{label}</span> : label}
      </div>
      {/* The ink line spans the active tab: the kit's ink bar class gives its colour, thickness and
          place at the bar's foot. */}
      {active && <div className={`${prefixCls}-ink-bar`} style={{ left: 0, right: 0 }} />}
    </div>
  );
}

// The extra content on one side; a plain node goes on the far (`right`) side, as the kit puts it.
function extraOn(side: 'left' | 'right', extra: TabBarProps['extra']): ReactNode {
  if (!extra) return null;
  if (typeof extra === 'object' && !isValidElement(extra)) {
    return (extra as Partial<Record<'left' | 'right', ReactNode>>)[side] ?? null;
  }
  return side === 'right' ? extra : null;
}

export function PlainTabBar({ id, activeKey, rtl, extra, style, tabBarGutter, onTabClick, items }: PlainTabBarProps) {
  const { getPrefixCls } = useContext(ConfigProvider.ConfigContext);
  const prefixCls = getPrefixCls('tabs');
  const [focusKey, setFocusKey] = useState<string | undefined>();
  // A tab focused by the pointer shows no focus mark.
  const byMouse = useRef(false);
  const enabled = items.filter((item) => !item.disabled).map((item) => item.key);

  const moveFocus = (offset: number) => {
    const at = enabled.indexOf(focusKey ?? activeKey);
    setFocusKey(enabled[(at + offset + enabled.length) % enabled.length]);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    switch (e.key) {
      // The tab after the focused one is to its left in a right-to-left page.
      case 'ArrowLeft':
        moveFocus(rtl ? 1 : -1);
        break;
      case 'ArrowRight':
        moveFocus(rtl ? -1 : 1);
        break;
      // The bar is horizontal: the up and down arrows move nothing, and do not scroll the page.
      case 'ArrowUp':
      case 'ArrowDown':
        e.preventDefault();
        break;
      case 'Home':
        e.preventDefault();
        setFocusKey(enabled[0]);
        break;
      case 'End':
        e.preventDefault();
        setFocusKey(enabled[enabled.length - 1]);
        break;
      case 'Enter':
      case ' ':
        e.preventDefault();
        onTabClick(focusKey ?? activeKey, e);
        break;
      default:
    }
  };

  const left = extraOn('left', extra);
  const right = extraOn('right', extra);
  const gutter: CSSProperties | undefined =
    tabBarGutter === undefined ? undefined : { [rtl ? 'marginRight' : 'marginLeft']: tabBarGutter };
  return (
    <div role="tablist" aria-orientation="horizontal" className={`${prefixCls}-nav`} style={style}>
      {left && <div className={`${prefixCls}-extra-content`}>{left}</div>}
      <div className={`${prefixCls}-nav-wrap`}>
        <div className={`${prefixCls}-nav-list`}>
          {items.map((item, i) => (
            <TabNode
              key={item.key}
              prefixCls={prefixCls}
              id={id}
              item={item}
              active={item.key === activeKey}
              focused={item.key === focusKey}
              position={i + 1}
              count={enabled.length}
              style={i === 0 ? undefined : gutter}
              onPick={(e) => onTabClick(item.key, e)}
              onKeyDown={onKeyDown}
              onFocus={() => {
                if (!byMouse.current) setFocusKey(item.key);
              }}
              onBlur={() => setFocusKey(undefined)}
              onMouseDown={() => {
                byMouse.current = true;
              }}
              onMouseUp={() => {
                byMouse.current = false;
              }}
            />
          ))}
        </div>
      </div>
      {right && <div className={`${prefixCls}-extra-content`}>{right}</div>}
    </div>
  );
}
