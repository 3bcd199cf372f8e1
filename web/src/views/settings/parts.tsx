// Layout pieces shared by the Settings cards.
import type { ReactNode } from 'react';

import { WarningIcon } from '../../components/icons';
import { Card, CardContent, CardDescription, CardHeader, CardTitle, cx } from '../../components/ui';

export function SettingsCard({
  title,
  description,
  className,
  children,
}: {
  title: string;
  description: string;
  className?: string;
  children: ReactNode;
}) {
  return (
    <Card aria-label={title}>
      <CardHeader>
        <CardTitle>{title}</CardTitle>
        <CardDescription>{description}</CardDescription>
      </CardHeader>
      <CardContent className={cx('flex flex-col', className)}>{children}</CardContent>
    </Card>
  );
}

/** A text block at the left (title over description) and its control at the right. */
export function SettingRow({ title, description, control }: { title: ReactNode; description: ReactNode; control: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div className="min-w-0">
        <p className="text-sm font-medium">{title}</p>
        <p className="text-xs text-muted">{description}</p>
      </div>
      {control}
    </div>
  );
}

/** Small error-text line with a 16 px warning icon. */
export function WarningLine({ children }: { children: ReactNode }) {
  return (
    <p data-slot="failure" className="flex items-center gap-2 text-sm text-error-text">
      <WarningIcon aria-hidden="true" className="size-4 shrink-0" />
      <span className="min-w-0">{children}</span>
    </p>
  );
}

/** A blank and the message of an error object; other failures (a command's text) add nothing. */
export function errorObjectSuffix(failure: unknown): string {
  return failure instanceof Error ? ` ${failure.message}` : '';
}
