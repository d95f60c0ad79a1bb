// The soft-coloured icon button of table row actions; its tooltip is built when first pointed at.

import type { ReactNode } from 'react';
import { Button, type ButtonProps } from 'antd';
import { HoverTooltip } from './HoverTooltip';

const VARIANTS = ['delete', 'edit', 'blue', 'orange', 'green'] as const;
export type PastelVariant = (typeof VARIANTS)[number];

export function pastelClassName(variant?: string, extra?: string): string {
  const v = (VARIANTS as readonly string[]).includes(variant ?? '') ? variant : 'edit';
  return ['pastel-icon-btn', `pastel-icon-btn--${v}`, extra].filter(Boolean).join(' ');
}

interface Props extends Omit<ButtonProps, 'type' | 'variant'> {
  icon: ReactNode;
  variant?: PastelVariant | string;
  tooltip?: ReactNode;
}

export function PastelIconButton({ icon, variant, tooltip, title, className, ...rest }: Props) {
  const button = <Button type="text" icon={icon} className={pastelClassName(variant, className)} aria-label={typeof title === 'string' ? title : undefined} {...rest} />;
  const tip = tooltip ?? title;
  return tip ? <HoverTooltip title={tip}>{button}</HoverTooltip> : button;
}
