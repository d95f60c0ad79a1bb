// A tooltip that costs nothing until the pointer first comes over its element. A table of a
// hundred rows with four action buttons each would otherwise build four hundred tooltip triggers
// (each with its hooks, observers and styles) before its first rows are drawn; most of them are
// never pointed at. Until then the element carries only its own handlers; the first time the pointer
// enters it the antd Tooltip is put around it, open at once, and behaves as usual from then on
// (antd's tooltip opens on hover alone, so nothing is lost for the keyboard). The element is
// described by the tooltip's id from the start, as the kit's trigger describes it.
//
// Putting the Tooltip around the element mounts the element afresh, and a browser does not send
// the new element a mouseleave for a pointer that entered the old one: left to the Tooltip, that
// first opening could stay open over whatever is shown next (a confirmation popped from the same
// button). So the open state is ours, and while open any pointer movement outside the element
// closes it.
//
// The new element is put in place before the entering event returns: drawn later (React takes a
// pointer's entering as a continuous event and draws it when it can), it could replace the button
// between a press and its release on a busy machine, and the browser sends no click for a press and
// a release on two elements.
//
// Props another trigger gives it (a popover's click, around a button that also has a tooltip) go
// on to the element, before and after the tooltip is built, and so does the ref it gives.

import {
  cloneElement, forwardRef, useId, useLayoutEffect, useRef, useState, type DOMAttributes, type MouseEvent, type ReactElement, type ReactNode, type Ref,
} from 'react';
import { flushSync } from 'react-dom';
import { Tooltip, type TooltipProps } from 'antd';

interface Props {
  title: ReactNode;
  placement?: TooltipProps['placement'];
  children: ReactElement<DOMAttributes<HTMLElement> & { ref?: Ref<HTMLElement>; 'aria-describedby'?: string }>;
}

// The handlers another trigger puts on its child.
type Given = Props & Omit<DOMAttributes<HTMLElement>, 'children' | 'dangerouslySetInnerHTML'>;

function fill(ref: Ref<HTMLElement> | undefined, node: HTMLElement | null) {
  if (typeof ref === 'function') ref(node);
  else if (ref && typeof ref === 'object') (ref as { current: HTMLElement | null }).current = node;
}

export const HoverTooltip = forwardRef<HTMLElement, Given>(function HoverTooltip({ title, placement, children, ...given }, givenRef) {
  const id = useId();
  const [armed, setArmed] = useState(false);
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLElement | null>(null);

  useLayoutEffect(() => {
    if (!open) return undefined;
    const onMove = (event: PointerEvent) => {
      const el = anchor.current;
      const target = event.target;
      if (!el || !(target instanceof Node) || !el.contains(target)) setOpen(false);
    };
    document.addEventListener('pointermove', onMove, true);
    return () => document.removeEventListener('pointermove', onMove, true);
  }, [open]);

  // The element's own ref, if it has one, and the one given still receive the node.
  const ownRef = (children as { ref?: Ref<HTMLElement> }).ref;
  const keepAnchor = (node: HTMLElement | null) => {
    anchor.current = node;
    fill(ownRef, node);
    fill(givenRef, node);
  };

  if (armed) {
    return (
      <Tooltip id={id} title={title} placement={placement} open={open} onOpenChange={setOpen}>
        {cloneElement(children, { ...given, ref: keepAnchor })}
      </Tooltip>
    );
  }
  return cloneElement(children, {
    ...given,
    ref: keepAnchor,
    'aria-describedby': id,
    onMouseEnter: (event: MouseEvent<HTMLElement>) => {
      given.onMouseEnter?.(event);
      children.props.onMouseEnter?.(event);
      flushSync(() => {
        setArmed(true);
        setOpen(true);
      });
    },
  });
});
