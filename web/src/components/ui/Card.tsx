import type { HTMLAttributes, ReactNode } from 'react';

import { cx } from './cx';

/** A card (`slab`): 24 px padding, 24 px between its header and its content. */
export function Card({ className, ...props }: HTMLAttributes<HTMLElement>) {
  return <section data-slot="card" className={cx('slab flex flex-col gap-6 py-6', className)} {...props} />;
}

export function CardHeader({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div data-slot="card-header" className={cx('flex flex-col gap-2 px-6', className)} {...props} />;
}

/** Card title: display face, 18 px, upper case, gold. */
export function CardTitle({ className, ...props }: HTMLAttributes<HTMLHeadingElement>) {
  return (
    <h2
      data-slot="card-title"
      className={cx('font-display text-lg leading-none font-semibold tracking-[.08em] text-gold uppercase', className)}
      {...props}
    />
  );
}

export function CardDescription({ className, ...props }: HTMLAttributes<HTMLParagraphElement>) {
  return <p data-slot="card-description" className={cx('text-sm text-muted', className)} {...props} />;
}

export function CardContent({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div data-slot="card-content" className={cx('px-6', className)} {...props} />;
}

/** A header with the title at the left and something (a badge) at the right. */
export function CardHeaderRow({ title, aside }: { title: ReactNode; aside: ReactNode }) {
  return (
    <CardHeader className="flex-row items-center justify-between gap-4">
      <CardTitle>{title}</CardTitle>
      {aside}
    </CardHeader>
  );
}
