import type { PatchProgress } from '../../bridge/types';
import { roundHalfUp } from '../../lib/format';

/** What a view shows before the first message of its patch run has arrived. */
export const initial_progress: PatchProgress = Object.freeze({
  channel: null,
  phase: 'diff',
  file: null,
  bytes_done: 0,
  bytes_total: 0,
  to_download: 0,
  to_delete: 0,
  percent: 0,
});

export const phase_labels: Readonly<Record<string, string>> = {
  diff: 'Comparando archivos con el realm…',
  download: 'Descargando',
  verify: 'Verificando integridad',
  delete: 'Eliminando archivos obsoletos',
  done: 'Instalación al día',
};

export function phaseLabel(phase: string): string | null {
  return Object.hasOwn(phase_labels, phase) ? (phase_labels[phase] ?? null) : null;
}

/** The bar's value: `percent` x 100, nearest whole number, halves upward (may pass 100). */
export function progressValue(progress: PatchProgress): number {
  return roundHalfUp(progress.percent * 100);
}
