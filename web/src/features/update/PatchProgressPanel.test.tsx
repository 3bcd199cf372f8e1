import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import type { PatchProgress } from '../../bridge/types';
import { progress } from '../../testing/fixtures';
import { PatchProgressPanel } from './PatchProgressPanel';
import { initial_progress } from './progress';

const MiB = 1048576;

function shown(record: PatchProgress) {
  const { container } = render(<PatchProgressPanel progress={record} />);
  const bar = screen.getByRole('progressbar');
  const fill = container.querySelector<HTMLElement>('[data-slot=progress-fill]');
  const [left, right] = Array.from(container.querySelectorAll('[data-slot=patch-progress] > div:last-child > span'));
  return {
    bar: Number(bar.getAttribute('aria-valuenow')),
    transform: fill?.style.transform,
    left: left?.textContent,
    mono: left?.querySelector('.font-mono')?.textContent ?? null,
    right: right?.textContent,
  };
}

describe('PatchProgressPanel', () => {
  it.each([
    ['a verify at 0.4567', progress({ phase: 'verify', percent: 0.4567 }), { bar: 46, left: 'Verificando integridad', right: '46%' }],
    [
      'a download with its total',
      progress({ phase: 'download', bytes_done: 1.5 * MiB, bytes_total: 5 * MiB, percent: 0.3, file: 'data/global/excel/x.txt' }),
      { bar: 30, left: 'Descargando — data/global/excel/x.txt', mono: 'data/global/excel/x.txt', right: '1.5 MB / 5.0 MB' },
    ],
    ['a download with total 0', progress({ phase: 'download', bytes_done: 1.5 * MiB, bytes_total: 0, percent: 0.3 }), { right: '30%' }],
    ['bytes outside the download phase', progress({ phase: 'verify', bytes_done: 10, bytes_total: 20, percent: 0.5 }), { right: '50%' }],
    ['file null', progress({ phase: 'delete', file: null, percent: 0.5 }), { left: 'Eliminando archivos obsoletos', mono: null }],
    ['file empty', progress({ phase: 'done', file: '', percent: 1 }), { left: 'Instalación al día', mono: null, right: '100%' }],
    ['a download past its size', progress({ phase: 'download', percent: 1.2 }), { bar: 100, transform: 'translateX(-0%)', right: '120%' }],
    ['an unknown phase', progress({ phase: 'unpack', file: 'a.mpq', percent: 0.25 }), { bar: 25, left: ' — a.mpq', right: '25%' }],
    ['the initial record', initial_progress, { bar: 0, transform: 'translateX(-100%)', left: 'Comparando archivos con el realm…', right: '0%' }],
  ])('%s', (_name, record, expected) => {
    expect(shown(record)).toMatchObject(expected);
  });

  it('shows nothing without a record', () => {
    const { container } = render(<PatchProgressPanel progress={null} />);
    expect(container.innerHTML).toBe('');
  });
});
