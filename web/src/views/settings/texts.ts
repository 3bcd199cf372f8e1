// Texts of the Settings view that are built from replies.
import type { Game, KillReport } from '../../bridge/types';
import { realm_display_name } from '../../config';

const plural = (n: number) => (n === 1 ? '' : 's');

/** The outcome line of "Cerrar": `remaining` > 0 is the case that offers the elevated close. */
export function killReportText(report: KillReport): string {
  const t = report.terminated + report.closed_gracefully;
  const r = report.remaining;
  if (t === 0 && r === 0) return 'No había instancias del juego abiertas.';
  if (r === 0) return `${t} instancia${plural(t)} cerrada${plural(t)}.`;
  const one = r === 1;
  return (
    `${t} cerrada${plural(t)}, ${r} no se ${one ? 'pudo' : 'pudieron'} cerrar — probablemente ` +
    `${one ? 'corre' : 'corren'} con permisos de administrador.`
  );
}

/** The executable the compatibility fix is written for. */
export const gameExePath = (game: Game) => `${game.location}\\Game.exe`;

/**
 * Where "Explorar…" opens: the field, else the default path, without a trailing "Diablo II
 * Vexmoor" component (the picker is for choosing the parent as much as the folder itself).
 */
export function pickerStart(field: string, defaultPath: string | undefined): string {
  const base = field.trim() || defaultPath || '';
  return base.replace(/[\\/]Diablo II Vexmoor$/, '');
}

export interface Diagnostics {
  /** `AppInfo.version`, undefined while `app-info` has no reply. */
  version: string | undefined;
  game: Game | null;
  /** `config_dir`, undefined while `state` has no reply. */
  configDir: string | undefined;
  /** The failure line of the "Instalación" card. */
  failure: string | null;
}

/** The support text behind "Copiar": seven lines, no final line feed. */
export function diagnostics_text({ version, game, configDir, failure }: Diagnostics): string {
  return [
    `Launcher: ${version ?? '?'}`,
    `Realm: ${realm_display_name}`,
    `Instalación: ${game ? game.location : '(ninguna)'}`,
    `Ventana: ${game ? (game.windowed ? 'sí' : 'no (pantalla completa)') : '-'}`,
    `Maphack (BH): ${game ? (game.maphack ? 'sí' : 'no') : '-'}`,
    `Config: ${configDir ?? '?'}`,
    `Último error: ${failure ?? '(ninguno)'}`,
  ].join('\n');
}
