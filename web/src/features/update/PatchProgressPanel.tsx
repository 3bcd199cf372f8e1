import type { PatchProgress } from '../../bridge/types';
import { Progress } from '../../components/ui';
import { format_bytes } from '../../lib/format';
import { phaseLabel, progressValue } from './progress';

/** The latest message of a patch run: the bar, the phase and file, and the bytes or the percentage. */
export function PatchProgressPanel({ progress }: { progress: PatchProgress | null | undefined }) {
  if (!progress) return null;
  const value = progressValue(progress);
  const label = phaseLabel(progress.phase);
  const file = typeof progress.file === 'string' && progress.file !== '' ? progress.file : null;
  const amount =
    progress.phase === 'download' && progress.bytes_total > 0
      ? `${format_bytes(progress.bytes_done)} / ${format_bytes(progress.bytes_total)}`
      : `${value}%`;
  return (
    <div data-slot="patch-progress" className="flex flex-col gap-2">
      <Progress value={value} className="h-2.5" />
      <div className="flex items-baseline justify-between gap-4 text-xs">
        <span className="min-w-0 break-words text-gold">
          {label}
          {file !== null && (
            <span className="text-muted">
              {' — '}
              <span className="font-mono">{file}</span>
            </span>
          )}
        </span>
        <span data-slot="patch-progress-amount" className="shrink-0 font-mono text-muted">
          {amount}
        </span>
      </div>
    </div>
  );
}
