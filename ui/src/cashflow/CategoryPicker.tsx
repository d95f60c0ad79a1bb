// The two-level category drop-down of the forms. Either level can be chosen; inactive categories
// are offered only while they are the current value.
//
// Typing filters the list to the categories whose path holds the text, as a select list does, and
// Enter picks the active match: the one the arrow keys or the mouse made active since the text last
// changed or, until then, the first. The cascade list itself picks on Enter only a match made
// active that way, so an Enter before that is taken here. Until then the first match is marked as
// the active one, and the list's own mark (which it puts on a match that has the current value's
// top-level category, though Enter does not pick it) is not shown (cashflow.css).

import { useMemo, useState, type CSSProperties, type KeyboardEvent, type ReactElement } from 'react';
import { Cascader, theme } from 'antd';
import type { Category } from './cashflowStore';
import { categoryPickerOptions, categoryPickerPath, type PickerOption } from './categories';

interface Props {
  categories?: Category[];
  value?: number | null;
  onChange?: (id: number | undefined) => void;
  placeholder?: string;
  dropdownRender?: (menu: ReactElement) => ReactElement;
  allowClear?: boolean;
  style?: CSSProperties;
  disabled?: boolean;
  id?: string;
}

const pathMatches = (input: string, path: readonly PickerOption[]) =>
  path.some((o) => String(o.label ?? '').toLowerCase().includes(input.toLowerCase()));

// The first category the search lists for `input`, in the list's order: each top-level category
// before its sub-categories.
export function firstCategoryMatch(options: readonly PickerOption[], input: string): PickerOption | undefined {
  for (const root of options) {
    if (pathMatches(input, [root])) return root;
    const child = root.children?.find((c) => pathMatches(input, [root, c]));
    if (child) return child;
  }
  return undefined;
}

export function CategoryPicker({
  categories = [],
  value,
  onChange,
  placeholder = 'انتخاب سرفصل',
  dropdownRender,
  allowClear = false,
  style,
  disabled,
  id,
}: Props) {
  // Made anew only when the list or the value changes: the cascade list takes a new value path for a
  // new choice, and would put its active match back on it at every drawing.
  const options = useMemo(() => categoryPickerOptions(categories, value), [categories, value]);
  const path = useMemo(() => categoryPickerPath(categories, value), [categories, value]);
  const [open, setOpen] = useState(false);
  // Whether the arrow keys or the mouse have made a match active since the search text last changed.
  const [moved, setMoved] = useState(false);
  const { token } = theme.useToken();

  const onKeyDownCapture = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') setMoved(true);
    if (event.key !== 'Enter' || event.nativeEvent.isComposing || !open || moved) return;
    const typed = event.target instanceof HTMLInputElement ? event.target.value : '';
    if (!typed) return;
    const first = firstCategoryMatch(options, typed);
    if (!first) return;
    event.preventDefault();
    event.stopPropagation();
    onChange?.(first.value);
    setOpen(false);
  };

  return (
    <div onKeyDownCapture={onKeyDownCapture}>
      <Cascader<PickerOption>
        id={id}
        options={options}
        value={path}
        onChange={(path) => {
          const list = (path ?? []) as number[];
          onChange?.(list.length ? list[list.length - 1] : undefined);
        }}
        open={open}
        onOpenChange={(next) => {
          setOpen(next);
          setMoved(false);
        }}
        onSearch={() => setMoved(false)}
        changeOnSelect
        expandTrigger="hover"
        displayRender={(labels) => labels.join(' / ')}
        showSearch={{ filter: pathMatches }}
        placeholder={placeholder}
        popupRender={(menu) => (
          <div
            className="category-picker-popup"
            data-unmoved={moved ? undefined : ''}
            style={{ '--first-match-bg': token.controlItemBgActive } as CSSProperties}
            onMouseOver={(event) => {
              if (event.target instanceof Element && event.target.closest('.ant-cascader-menu-item')) setMoved(true);
            }}
          >
            {dropdownRender ? dropdownRender(menu) : menu}
          </div>
        )}
        allowClear={allowClear}
        style={{ width: '100%', ...style }}
        disabled={disabled}
      />
    </div>
  );
}
