import { describe, expect, test, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Button, Popover } from 'antd';
import { PastelIconButton } from './PastelIconButton';
import { HoverTooltip } from './HoverTooltip';

describe('the tooltip of a row action', () => {
  test('is built only when the pointer first comes over the button, then opens with its text', async () => {
    const enter = vi.fn();
    const click = vi.fn();
    render(<PastelIconButton icon={null} title="ویرایش" onMouseEnter={enter} onClick={click} />);
    const button = screen.getByRole('button', { name: 'ویرایش' });
    expect(document.querySelector('.ant-tooltip')).toBeNull();
    fireEvent.mouseEnter(button);
    expect(enter).toHaveBeenCalledTimes(1);
    expect(await screen.findByRole('tooltip')).toHaveTextContent('ویرایش');
    fireEvent.click(screen.getByRole('button', { name: 'ویرایش' }));
    expect(click).toHaveBeenCalledTimes(1);
  });

  test('puts the new button in place while the pointer enters, so a press and its release meet one button', async () => {
    const click = vi.fn();
    render(<PastelIconButton icon={null} title="ویرایش" onClick={click} />);
    // The browser's own event, outside the test kit's act(), which would draw every update at once.
    const actEnvironment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    const wasAct = actEnvironment.IS_REACT_ACT_ENVIRONMENT;
    actEnvironment.IS_REACT_ACT_ENVIRONMENT = false;
    try {
      screen.getByRole('button', { name: 'ویرایش' }).dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
      const pressed = screen.getByRole('button', { name: 'ویرایش' });
      await screen.findByRole('tooltip');
      expect(screen.getByRole('button', { name: 'ویرایش' })).toBe(pressed);
    } finally {
      actEnvironment.IS_REACT_ACT_ENVIRONMENT = wasAct;
    }
  });

  test('closes when the pointer moves off the button, though the button was mounted afresh under it', async () => {
    render(
      <div>
        <PastelIconButton icon={null} title="حذف" />
        <span>elsewhere</span>
      </div>,
    );
    fireEvent.mouseEnter(screen.getByRole('button', { name: 'حذف' }));
    const tip = await screen.findByRole('tooltip');
    // No mouseleave reaches the new button: only a movement elsewhere on the page.
    fireEvent.pointerMove(screen.getByText('elsewhere'));
    await waitFor(() => expect(tip.closest('.ant-tooltip')).toHaveClass('ant-tooltip-hidden'));
  });

  test('describes the button by the tooltip from the start, by the id the opened tooltip has', async () => {
    render(<PastelIconButton icon={null} title="ویرایش" />);
    const id = screen.getByRole('button', { name: 'ویرایش' }).getAttribute('aria-describedby');
    expect(id).toBeTruthy();
    fireEvent.mouseEnter(screen.getByRole('button', { name: 'ویرایش' }));
    const tip = await screen.findByRole('tooltip');
    expect(tip.id).toBe(id);
    expect(screen.getByRole('button', { name: 'ویرایش' })).toHaveAttribute('aria-describedby', id);
  });

  test.each([
    ['before its tooltip is built', false],
    ['after its tooltip is built', true],
  ])('passes a popover around it its click, %s', async (_, pointed) => {
    render(
      <Popover content="پنل اعلان‌ها" trigger="click">
        <HoverTooltip title="اعلان‌ها">
          <Button aria-label="اعلان‌ها" />
        </HoverTooltip>
      </Popover>,
    );
    if (pointed) {
      fireEvent.mouseEnter(screen.getByRole('button', { name: 'اعلان‌ها' }));
      await screen.findByRole('tooltip');
    }
    fireEvent.click(screen.getByRole('button', { name: 'اعلان‌ها' }));
    expect((await screen.findByText('پنل اعلان‌ها')).closest('.ant-popover')).not.toHaveClass('ant-popover-hidden');
  });
});
