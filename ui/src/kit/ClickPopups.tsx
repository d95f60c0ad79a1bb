// A pop-over or a menu opened by a click, whose kit component is built at its first use. The kit's
// trigger of each (its hooks, observers, motion and styles) is a good share of the first screen's
// render, for a pop-over that is seldom opened at start. Until then the element carries only its
// own handlers; the first time the pointer comes over it the kit's component is put around it,
// closed, so the click that follows reaches it as usual; a click that comes first (a key on the
// focused button, a press without the pointer coming over it first) builds it open, as the click
// would have opened it, and tells `onOpenChange` so. A button pressed from the keyboard keeps the
// focus: putting the component around it mounts it afresh.
//
// The component is put in place before the event returns, as HoverTooltip does, so that a press
// and its release meet one element.

import { cloneElement, useState, type MouseEvent, type ReactElement } from 'react';
import { flushSync } from 'react-dom';
import { Dropdown, Popover, type DropdownProps, type PopoverProps } from 'antd';

type Child = ReactElement<{ onMouseEnter?: (event: MouseEvent) => void; onClick?: (event: MouseEvent) => void; autoFocus?: boolean }>;

interface Use {
  open: boolean;
  focus: boolean;
}

// The element at rest, or the kit's component around it once used; `build` is given the element
// and whether the component opens at once.
function BuiltOnUse({ children, build, onFirstOpen }: { children: Child; build: (child: Child, open: boolean) => ReactElement; onFirstOpen: () => void }) {
  const [use, setUse] = useState<Use | null>(null);
  if (use) return build(use.focus ? cloneElement(children, { autoFocus: true }) : children, use.open);
  const take = (next: Use) => flushSync(() => setUse((before) => before ?? next));
  return cloneElement(children, {
    onMouseEnter: (event: MouseEvent) => {
      children.props.onMouseEnter?.(event);
      take({ open: false, focus: false });
    },
    onClick: (event: MouseEvent) => {
      children.props.onClick?.(event);
      // A click without a pointer's press (detail 0) came from the keyboard.
      take({ open: true, focus: event.detail === 0 });
      onFirstOpen();
    },
  });
}

// The open state is the wrapper's, started from the first use; the kit tells of each change.
function useOpen<A extends unknown[]>(first: boolean, tell?: (open: boolean, ...rest: A) => void) {
  const [open, setOpen] = useState(first);
  return {
    open,
    onOpenChange: (next: boolean, ...rest: A) => {
      setOpen(next);
      tell?.(next, ...rest);
    },
  };
}

function OpenPopover({ child, first, props }: { child: Child; first: boolean; props: PopoverProps }) {
  const state = useOpen(first, props.onOpenChange);
  return <Popover {...props} trigger="click" {...state}>{child}</Popover>;
}

function OpenDropdown({ child, first, props }: { child: Child; first: boolean; props: DropdownProps }) {
  const state = useOpen(first, props.onOpenChange);
  return <Dropdown {...props} trigger={['click']} {...state}>{child}</Dropdown>;
}

export function ClickPopover({ children, ...props }: Omit<PopoverProps, 'trigger' | 'open' | 'children'> & { children: Child }) {
  return (
    <BuiltOnUse onFirstOpen={() => props.onOpenChange?.(true)} build={(child, open) => <OpenPopover child={child} first={open} props={props} />}>
      {children}
    </BuiltOnUse>
  );
}

export function ClickDropdown({ children, ...props }: Omit<DropdownProps, 'trigger' | 'open' | 'children'> & { children: Child }) {
  return (
    <BuiltOnUse
      onFirstOpen={() => props.onOpenChange?.(true, { source: 'trigger' })}
      build={(child, open) => <OpenDropdown child={child} first={open} props={props} />}
    >
      {children}
    </BuiltOnUse>
  );
}
