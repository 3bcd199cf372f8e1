import type { InputHTMLAttributes, LabelHTMLAttributes } from 'react';

import { cx } from './cx';

/** Text field: 36 px high, input-colour border, input colour at 30 % behind, gold focus ring. */
export function Input({ className, type = 'text', ...props }: InputHTMLAttributes<HTMLInputElement>) {
  return (
    <input
      data-slot="input"
      type={type}
      className={cx(
        'h-9 w-full min-w-0 border border-input bg-input/30 px-3 text-sm text-foreground placeholder:text-muted disabled:cursor-not-allowed disabled:opacity-50',
        className,
      )}
      {...props}
    />
  );
}

export function Label({ className, ...props }: LabelHTMLAttributes<HTMLLabelElement>) {
  return <label data-slot="label" className={cx('text-sm leading-none font-medium', className)} {...props} />;
}
