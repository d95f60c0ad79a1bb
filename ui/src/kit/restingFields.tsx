// Fields of a filter bar drawn at rest as the kit draws them, and made the kit's own field at their
// first use. A select or a date field of the kit runs a great deal of code to draw itself (its
// popup's trigger, the motion, the measuring of its text, a state set at its mount), which the page's
// first screen paid for five fields before its rows were drawn, though a filter is seldom touched
// at start. At rest a field is the kit's own markup with the kit's own classes and styles; the first
// time the pointer comes over it, a press reaches it or it takes the focus, the kit's field is put
// in its place before the event returns (as HoverTooltip does, so a press and its release land on
// the same element), opened for a press that came without the pointer first coming over it, and
// given the focus it took.
//
// The markup is the kit's for a single select with an outlined look and a date field with no value,
// in the configured size and direction; restingFields.test.tsx holds each face to what the kit
// itself draws.

import { useContext, useState, type CSSProperties, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import cls from 'classnames';
import { ConfigProvider, Select, theme, type SelectProps } from 'antd';
import { CalendarOutlined, DownOutlined } from '@ant-design/icons';
import useSelectStyle from 'antd/es/select/style';
import usePickerStyle from 'antd/es/date-picker/style';
import { DATE_PLACEHOLDER, JalaliDatePicker, type JalaliDatePickerProps } from './JalaliDatePicker';

type Use = 'pointer' | 'press' | 'focus';

// Whether the field is the kit's own yet, and how it was first used.
function useFirstUse(): [Use | null, (use: Use) => void] {
  const [used, setUsed] = useState<Use | null>(null);
  const take = (use: Use) => flushSync(() => setUsed((before) => before ?? use));
  return [used, take];
}

// What each face needs of the kit's configuration: class prefix, direction, size, look and the
// class of the theme's styles. The kit's styles of the component are made (or found made) as the
// kit's own field makes them, so a face in a theme or a size of its own is drawn with its styles too.
// (The page gives the kit no CSS variables, whose classes a face does not draw.)
function useKitLook(component: 'select' | 'datePicker') {
  const config = useContext(ConfigProvider.ConfigContext);
  const prefixCls = config.getPrefixCls(component === 'select' ? 'select' : 'picker');
  (component === 'select' ? useSelectStyle : usePickerStyle)(prefixCls, '');
  const { hashId } = theme.useToken();
  const { componentSize, componentDisabled } = ConfigProvider.useConfig();
  const variant = config[component]?.variant ?? config.variant ?? 'outlined';
  return { prefixCls, rtl: config.direction === 'rtl', hashId, size: componentSize ?? 'middle', variant, disabled: componentDisabled === true };
}

interface Option {
  value?: unknown;
  label?: ReactNode;
  options?: Option[];
}

function labelOf(options: Option[] | undefined, value: unknown): ReactNode | undefined {
  for (const option of options ?? []) {
    if (option.options) {
      const inside = labelOf(option.options, value);
      if (inside !== undefined) return inside;
    } else if (option.value === value) {
      return option.label;
    }
  }
  return undefined;
}

// As the kit writes it, with the prefixed property too.
const ARROW_STYLE = { userSelect: 'none', WebkitUserSelect: 'none' } as const;

type RestingSelectProps<V> = SelectProps<V> & { value: V; options: Option[]; style?: CSSProperties };

// A single select: at rest, the chosen option's label in the kit's markup.
export function RestingSelect<V>(props: RestingSelectProps<V>) {
  const [used, take] = useFirstUse();
  const look = useKitLook('select');
  const label = labelOf(props.options, props.value);
  // A value without a label of its own is drawn by the kit, which knows what to show for it, and so
  // is a disabled field, whose look the face does not draw.
  if (used || label === undefined || label === null || typeof label === 'boolean' || props.disabled || look.disabled) {
    return <Select<V> {...props} defaultOpen={used === 'press'} autoFocus={used === 'press' || used === 'focus'} />;
  }
  const { prefixCls } = look;
  const title = typeof label === 'string' || typeof label === 'number' ? String(label) : undefined;
  const className = cls(
    prefixCls,
    {
      [`${prefixCls}-lg`]: look.size === 'large',
      [`${prefixCls}-sm`]: look.size === 'small',
      [`${prefixCls}-rtl`]: look.rtl,
      [`${prefixCls}-${look.variant}`]: true,
    },
    look.hashId,
    `${prefixCls}-single`,
    `${prefixCls}-show-arrow`,
  );
  return (
    <div className={className} aria-label={props['aria-label']} style={props.style}
      onMouseEnter={() => take('pointer')} onMouseDown={() => take('press')}>
      <div className={`${prefixCls}-selector`}>
        <span className={`${prefixCls}-selection-wrap`}>
          <span className={`${prefixCls}-selection-search`}>
            <input type="search" autoComplete="off" className={`${prefixCls}-selection-search-input`} role="combobox"
              aria-expanded="false" aria-haspopup="listbox" aria-autocomplete="list" aria-label={props['aria-label']}
              readOnly unselectable="on" value="" style={{ opacity: 0 }} onFocus={() => take('focus')} />
          </span>
          <span className={`${prefixCls}-selection-item`} title={title}>{label}</span>
        </span>
      </div>
      <span className={`${prefixCls}-arrow`} style={ARROW_STYLE} unselectable="on" aria-hidden="true">
        <DownOutlined className={`${prefixCls}-suffix`} />
      </span>
    </div>
  );
}

// The Jalali date field: at rest while it holds no day, its placeholder in the kit's markup.
export function RestingDatePicker(props: JalaliDatePickerProps) {
  const [used, take] = useFirstUse();
  const look = useKitLook('datePicker');
  const empty = props.value === null || props.value === undefined || props.value === '';
  if (used || !empty || props.disabled || look.disabled) {
    return <JalaliDatePicker {...props} autoFocus={used === 'press' || used === 'focus'} defaultOpen={used === 'press'} />;
  }
  const { prefixCls } = look;
  const className = cls(
    prefixCls,
    { [`${prefixCls}-rtl`]: look.rtl },
    `${prefixCls}-${look.size}`,
    `${prefixCls}-${look.variant}`,
    look.hashId,
  );
  return (
    <span style={{ display: 'contents' }}>
      <div className={className} style={{ width: '100%', ...props.style }}
        onMouseEnter={() => take('pointer')} onMouseDown={() => take('press')}>
        <div className={`${prefixCls}-input`}>
          <input id={props.id} aria-invalid="false" autoComplete="off" size={12} placeholder={props.placeholder ?? DATE_PLACEHOLDER}
            defaultValue="" onFocus={() => take('focus')} />
          <span className={`${prefixCls}-suffix`}>
            <CalendarOutlined />
          </span>
        </div>
      </div>
    </span>
  );
}
