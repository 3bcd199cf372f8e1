import type { ButtonHTMLAttributes } from 'react';

import { cx } from './cx';

export interface SwitchProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'onChange'> {
  checked: boolean;
  onCheckedChange?: (checked: boolean) => void;
}

/** On: blood track, on-blood thumb. Off: input track at 80 %, foreground thumb. */
export function Switch({ checked, onCheckedChange, className, disabled, ...props }: SwitchProps) {
  return (
    <button
      data-slot="switch"
      type="button"
      role="switch"
      aria-checked={checked}
      data-state={checked ? 'checked' : 'unchecked'}
      disabled={disabled}
      onClick={() => onCheckedChange?.(!checked)}
      className={cx(
        'inline-flex h-[1.15rem] w-8 shrink-0 cursor-pointer items-center rounded-full border border-transparent transition-colors disabled:cursor-not-allowed disabled:opacity-50',
        checked ? 'bg-blood' : 'bg-input/80',
        className,
      )}
      {...props}
    >
      <span
        data-slot="switch-thumb"
        className={cx(
          'pointer-events-none block size-4 rounded-full transition-transform',
          checked ? 'translate-x-[calc(100%-2px)] bg-on-blood' : 'translate-x-0 bg-foreground',
        )}
      />
    </button>
  );
}
