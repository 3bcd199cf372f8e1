import { cx } from './cx';

/**
 * A pill-shaped bar: `value` 0-100 (drawn full above 100). The fill is a full-width bar moved left
 * by (100 − value) %. Height comes from the caller's class.
 */
export function Progress({ value, className }: { value: number; className?: string }) {
  const shown = Math.min(100, Math.max(0, value));
  return (
    <div
      data-slot="progress"
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={shown}
      className={cx('relative w-full overflow-hidden rounded-full bg-blood/20', className)}
    >
      <div
        data-slot="progress-fill"
        className="h-full w-full rounded-full bg-blood transition-transform duration-300"
        style={{ transform: `translateX(-${100 - shown}%)` }}
      />
    </div>
  );
}
