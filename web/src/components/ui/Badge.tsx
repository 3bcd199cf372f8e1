import type { HTMLAttributes } from 'react';

import { cx } from './cx';

const kinds = {
  success: 'bg-success text-success-text',
  error: 'bg-error text-error-text',
  secondary: 'bg-gold text-on-gold',
} as const;

export interface BadgeProps extends HTMLAttributes<HTMLSpanElement> {
  kind: keyof typeof kinds;
}

export function Badge({ kind, className, ...props }: BadgeProps) {
  return (
    <span
      data-slot="badge"
      data-kind={kind}
      className={cx(
        'inline-flex shrink-0 items-center border border-transparent px-2 py-0.5 text-xs font-medium whitespace-nowrap',
        kinds[kind],
        className,
      )}
      {...props}
    />
  );
}
