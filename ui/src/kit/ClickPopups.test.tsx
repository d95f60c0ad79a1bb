import { describe, expect, test, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Button } from 'antd';
import { ClickDropdown, ClickPopover } from './ClickPopups';

const shown = (text: string, kind: 'popover' | 'dropdown') =>
  waitFor(() => {
    const box = screen.getByText(text).closest(`.ant-${kind}`);
    expect(box).not.toHaveClass(`ant-${kind}-hidden`);
  });

const CASES = [
  {
    kind: 'popover' as const,
    draw: (onOpenChange: (open: boolean) => void) => (
      <ClickPopover title="مانده حساب‌ها" content="حساب صندوق" onOpenChange={onOpenChange}>
        <Button>نمایش مانده</Button>
      </ClickPopover>
    ),
    button: 'نمایش مانده',
    inside: 'حساب صندوق',
  },
  {
    kind: 'dropdown' as const,
    draw: (onOpenChange: (open: boolean) => void) => (
      <ClickDropdown menu={{ items: [{ key: 'a', label: 'تنظیمات ظاهر' }] }} onOpenChange={onOpenChange}>
        <Button>نمایش</Button>
      </ClickDropdown>
    ),
    button: 'نمایش',
    inside: 'تنظیمات ظاهر',
  },
];

describe.each(CASES)('a $kind opened by a click', ({ kind, draw, button, inside }) => {
  test('is not built before its first use, and opens on the click after the pointer came over it', async () => {
    const changes = vi.fn();
    render(draw(changes));
    expect(document.querySelector(`.ant-${kind}`)).toBeNull();
    fireEvent.mouseEnter(screen.getByRole('button', { name: button }));
    expect(document.querySelector(`.ant-${kind}`)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: button }));
    await shown(inside, kind);
    expect(changes.mock.calls.map((call) => call[0])).toEqual([true]);
  });

  test('opens on a first click that came without the pointer, tells of it, and closes on the next', async () => {
    const changes = vi.fn();
    render(draw(changes));
    fireEvent.click(screen.getByRole('button', { name: button }));
    await shown(inside, kind);
    expect(changes.mock.calls.map((call) => call[0])).toEqual([true]);
    fireEvent.click(screen.getByRole('button', { name: button }));
    await waitFor(() => expect(changes.mock.calls.map((call) => call[0])).toEqual([true, false]));
  });

  test('keeps the focus on a button pressed from the keyboard', async () => {
    render(draw(() => {}));
    screen.getByRole('button', { name: button }).focus();
    // A key's click has no pointer press: its detail is 0.
    fireEvent.click(screen.getByRole('button', { name: button }), { detail: 0 });
    await shown(inside, kind);
    expect(screen.getByRole('button', { name: button })).toHaveFocus();
  });
});
