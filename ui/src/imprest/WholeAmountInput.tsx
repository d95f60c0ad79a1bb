// The shell's amount field for the imprest forms, where an emptied field means "no amount" (sent
// as 0) rather than the field snapping back to the last amount typed.

import type { ComponentProps } from 'react';
import { AmountInput } from '../shell/AmountInput';

type Props = ComponentProps<typeof AmountInput>;

export function WholeAmountInput({ onChange, onInput, ...rest }: Props) {
  return (
    <AmountInput
      {...rest}
      onChange={onChange}
      onInput={(text) => {
        if (text.trim() === '') onChange?.(null);
        onInput?.(text);
      }}
    />
  );
}
