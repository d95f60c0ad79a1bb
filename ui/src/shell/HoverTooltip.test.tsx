import { describe, expect, test, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { PastelIconButton } from './PastelIconButton';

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
});
