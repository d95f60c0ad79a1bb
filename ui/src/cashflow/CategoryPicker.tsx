// The two-level category drop-down of the forms. Either level can be chosen; inactive categories
// are offered only while they are the current value.

import type { CSSProperties, ReactElement } from 'react';
import { Cascader } from 'antd';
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
  const options = categoryPickerOptions(categories, value);
  return (
    <Cascader<PickerOption>
      id={id}
      options={options}
      value={categoryPickerPath(categories, value)}
      onChange={(path) => {
        const list = (path ?? []) as number[];
        onChange?.(list.length ? list[list.length - 1] : undefined);
      }}
      changeOnSelect
      expandTrigger="hover"
      displayRender={(labels) => labels.join(' / ')}
      showSearch={{
        filter: (input, path) => path.some((o) => String(o.label ?? '').toLowerCase().includes(input.toLowerCase())),
      }}
      placeholder={placeholder}
      popupRender={dropdownRender}
      allowClear={allowClear}
      style={{ width: '100%', ...style }}
      disabled={disabled}
    />
  );
}
