import { describe, expect, it } from 'vitest';

import { game } from '../../testing/fixtures';
import { diagnostics_text, gameExePath, killReportText, pickerStart } from './texts';

describe('killReportText', () => {
  it.each([
    [1, 0, 0, '1 instancia cerrada.'],
    [0, 2, 0, '2 instancias cerradas.'],
    [0, 0, 1, '0 cerradas, 1 no se pudo cerrar — probablemente corre con permisos de administrador.'],
    [1, 0, 2, '1 cerrada, 2 no se pudieron cerrar — probablemente corren con permisos de administrador.'],
    [0, 0, 0, 'No había instancias del juego abiertas.'],
    [1, 1, 0, '2 instancias cerradas.'],
  ])('terminated %i, closed_gracefully %i, remaining %i', (terminated, closed_gracefully, remaining, text) => {
    expect(killReportText({ terminated, closed_gracefully, remaining })).toBe(text);
  });
});

describe('pickerStart', () => {
  it.each([
    ['', 'C:\\Users\\ana\\Desktop\\Diablo II Vexmoor', 'C:\\Users\\ana\\Desktop'],
    ['  D:/Juegos/Diablo II Vexmoor  ', 'C:\\x', 'D:/Juegos'],
    ['D:\\Juegos\\diablo ii vexmoor', undefined, 'D:\\Juegos\\diablo ii vexmoor'],
    ['D:\\Diablo II Vexmoor\\mods', undefined, 'D:\\Diablo II Vexmoor\\mods'],
    ['D:\\Juegos\\Diablo II Vexmoor2', undefined, 'D:\\Juegos\\Diablo II Vexmoor2'],
    ['D:\\Juegos\\Diablo II Vexmoor\\', undefined, 'D:\\Juegos\\Diablo II Vexmoor\\'],
    ['Diablo II Vexmoor', undefined, 'Diablo II Vexmoor'],
    ['\\Diablo II Vexmoor', undefined, ''],
    ['   ', undefined, ''],
  ])('field %j, default %j → %j', (field, defaultPath, start) => {
    expect(pickerStart(field, defaultPath)).toBe(start);
  });
});

describe('diagnostics_text', () => {
  it('says what is missing without a game, replies or failure', () => {
    expect(diagnostics_text({ version: undefined, game: null, configDir: undefined, failure: null })).toBe(
      [
        'Launcher: ?',
        'Realm: Vexmoor',
        'Instalación: (ninguna)',
        'Ventana: -',
        'Maphack (BH): -',
        'Config: ?',
        'Último error: (ninguno)',
      ].join('\n'),
    );
  });

  it('names the game, its switches and the last failure', () => {
    const text = diagnostics_text({
      version: '0.2.25',
      game: game({ windowed: false, maphack: true }),
      configDir: 'C:\\cfg',
      failure: 'patch error: boom',
    });
    expect(text.split('\n')).toEqual([
      'Launcher: 0.2.25',
      'Realm: Vexmoor',
      'Instalación: C:\\Juegos\\Diablo II',
      'Ventana: no (pantalla completa)',
      'Maphack (BH): sí',
      'Config: C:\\cfg',
      'Último error: patch error: boom',
    ]);
    expect(text.endsWith('\n')).toBe(false);
    expect(diagnostics_text({ version: '1', game: game({ windowed: true, maphack: false }), configDir: '', failure: null }))
      .toContain('Ventana: sí\nMaphack (BH): no\nConfig: \n');
  });
});

it('gameExePath appends \\Game.exe to the folder', () => {
  expect(gameExePath(game({ location: 'C:\\Juegos\\Diablo II' }))).toBe('C:\\Juegos\\Diablo II\\Game.exe');
});
