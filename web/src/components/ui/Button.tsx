import type { ButtonHTMLAttributes } from 'react';

import { cx } from './cx';

const variants = {
  main: 'btn-main',
  outline: 'btn-outline',
} as const;

// Icon buttons get 16 px sides at the normal height.
const sizes = {
  default: 'h-10 px-5 has-[>svg]:px-4',
  sm: 'h-8 px-3',
  lg: 'h-12 px-8 text-base',
} as const;

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: keyof typeof variants;
  size?: keyof typeof sizes;
}

/** The themed button: display face, upper case, a 16 px icon 8 px from its text. */
export function Button({ variant = 'main', size = 'default', className, type = 'button', ...props }: ButtonProps) {
  return (
    <button
      data-slot="button"
      type={type}
      className={cx(
        'inline-flex shrink-0 cursor-pointer items-center justify-center gap-2 whitespace-nowrap bg-transparent font-display text-sm font-semibold tracking-[.12em] uppercase transition-[color,background-color,border-color,box-shadow] disabled:pointer-events-none disabled:opacity-50 [&_svg]:shrink-0 [&_svg:not([class*=size-])]:size-4',
        variants[variant],
        sizes[size],
        className,
      )}
      {...props}
    />
  );
}
