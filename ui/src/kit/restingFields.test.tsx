import { describe, expect, test, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { ConfigProvider, Select } from 'antd';
import { DENSITY_PRESETS, type DensityName } from './density';
import { JalaliDatePicker } from './JalaliDatePicker';
import { PersianKit, kitConfig } from './kitTheme';
import { RestingDatePicker, RestingSelect } from './restingFields';

const OPTIONS = [
  { value: 'all', label: 'همه روش‌ها' },
  { value: 'cash', label: 'نقدی' },
  { value: 'card', label: 'کارت به کارت' },
];
const GROUPED = [{ label: 'هزینه', options: [{ value: 7, label: 'همهٔ اداری' }] }];

function Kit({ density = 'normal', themeName = 'light', children }: { density?: DensityName; themeName?: string; children: ReactNode }) {
  return (
    <PersianKit>
      <ConfigProvider {...kitConfig(DENSITY_PRESETS[density], themeName)}>{children}</ConfigProvider>
    </PersianKit>
  );
}

// The markup without the ids the kit numbers its fields by, which differ from one drawing to the next.
function markupOf(node: ReactNode): string {
  const { container, unmount } = render(node);
  const html = container.innerHTML.replace(/ (id|aria-owns|aria-controls)="[^"]*"/g, '');
  unmount();
  return html;
}

const LOOKS: Array<[string, DensityName, string]> = [
  ['light', 'normal', 'light'],
  ['dark', 'normal', 'dark'],
  ['compact', 'compact', 'light'],
];

describe('a field at rest', () => {
  test.each(LOOKS)('is drawn as the kit draws it (%s)', (_name, density, themeName) => {
    const style = { width: 140 };
    expect(markupOf(<Kit density={density} themeName={themeName}><RestingSelect value="all" options={OPTIONS} style={style} aria-label="method" /></Kit>))
      .toBe(markupOf(<Kit density={density} themeName={themeName}><Select value="all" options={OPTIONS} style={style} aria-label="method" /></Kit>));
    expect(markupOf(<Kit density={density} themeName={themeName}><RestingSelect value={7} options={GROUPED} /></Kit>))
      .toBe(markupOf(<Kit density={density} themeName={themeName}><Select value={7} options={GROUPED} /></Kit>));
    expect(markupOf(<Kit density={density} themeName={themeName}><RestingDatePicker value={null} placeholder="از تاریخ" style={{ width: 120 }} /></Kit>))
      .toBe(markupOf(<Kit density={density} themeName={themeName}><JalaliDatePicker value={null} placeholder="از تاریخ" style={{ width: 120 }} /></Kit>));
  });

  test('a value without a label, a date field holding a day and disabled fields are the kit\'s own from the start', () => {
    const { container } = render(<Kit><RestingSelect value="gone" options={OPTIONS} /><RestingDatePicker value="2024-03-20" /></Kit>);
    // The kit's own fields number their inputs.
    expect(container.querySelector('.ant-select input')!.id).toMatch(/^rc_select_/);
    expect((container.querySelector('.ant-picker input') as HTMLInputElement).value).toBe('۱۴۰۳/۰۱/۰۱');
    const disabled = render(
      <Kit>
        <RestingSelect value="all" options={OPTIONS} disabled />
        <ConfigProvider componentDisabled><RestingSelect value="all" options={OPTIONS} /><RestingDatePicker value={null} /></ConfigProvider>
      </Kit>,
    ).container;
    expect(disabled.querySelectorAll('.ant-select-disabled')).toHaveLength(2);
    expect(disabled.querySelectorAll('.ant-picker-disabled')).toHaveLength(1);
  });
});

describe('a field at its first use', () => {
  test('the pointer coming over it puts the kit\'s field in place, closed; a press then opens it and a choice is reported', async () => {
    const chosen = vi.fn();
    const { container } = render(<Kit><RestingSelect value="all" options={OPTIONS} onChange={chosen} /></Kit>);
    fireEvent.mouseEnter(container.querySelector('.ant-select')!);
    expect(container.querySelector('.ant-select input')!.id).toMatch(/^rc_select_/);
    expect(document.querySelector('.ant-select-dropdown')).toBeNull();
    fireEvent.mouseDown(container.querySelector('.ant-select-selector')!);
    const option = await screen.findByText('نقدی', { selector: '.ant-select-item-option-content' });
    fireEvent.click(option);
    expect(chosen).toHaveBeenCalledWith('cash', expect.anything());
  });

  test('a press without the pointer first coming over it opens the kit\'s field at once', async () => {
    const chosen = vi.fn();
    const { container } = render(<Kit><RestingSelect value="all" options={OPTIONS} onChange={chosen} /></Kit>);
    fireEvent.mouseDown(container.querySelector('.ant-select-selector')!);
    fireEvent.click(await screen.findByText('کارت به کارت', { selector: '.ant-select-item-option-content' }));
    expect(chosen).toHaveBeenCalledWith('card', expect.anything());
  });

  test('the focus taken by the keyboard stays on the kit\'s field that replaces the face', async () => {
    const { container } = render(<Kit><RestingSelect value="all" options={OPTIONS} /><RestingDatePicker value={null} /></Kit>);
    act(() => (container.querySelector('.ant-select input') as HTMLInputElement).focus());
    await waitFor(() => expect(document.activeElement?.id).toMatch(/^rc_select_/));
    act(() => (container.querySelector('.ant-picker input') as HTMLInputElement).focus());
    // The kit's own date field marks itself as focused.
    await waitFor(() => expect(container.querySelector('.ant-picker')).toHaveClass('ant-picker-focused'));
    expect(document.activeElement).toBe(container.querySelector('.ant-picker input'));
  });

  test('a date field pressed opens its calendar, and a day typed into it is reported', async () => {
    const changed = vi.fn();
    const { container } = render(<Kit><RestingDatePicker value={null} onChange={changed} /></Kit>);
    fireEvent.mouseDown(container.querySelector('.ant-picker')!);
    await waitFor(() => expect(document.querySelector('.ant-picker-dropdown')).not.toBeNull());
    const input = container.querySelector('.ant-picker input') as HTMLInputElement;
    fireEvent.input(input, { target: { value: '1403/05/01' } });
    expect(changed).toHaveBeenCalled();
    expect(changed.mock.calls.at(-1)![0].format('YYYY-MM-DD')).toBe('2024-07-22');
  });
});
