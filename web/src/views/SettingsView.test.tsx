import { fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import type { StateSnapshot } from '../bridge/types';
import { FakeHost, installFakeHost } from '../testing/fakeHost';
import { game, progress, realmConfig, state, update } from '../testing/fixtures';
import { advance, renderWithCache } from '../testing/render';
import { SettingsView } from './SettingsView';

const DEFAULT_PATH = 'C:\\Users\\ana\\Desktop\\Diablo II Vexmoor';
const REJECTION =
  'La carpeta elegida no permite escribir archivos (¿es una carpeta protegida de Windows?).\n\n' +
  'Elegí una carpeta normal, por ejemplo el Escritorio o Mis Documentos.\n\n' +
  'Detalle: io error: Acceso denegado. (os error 5)';

/** A host whose configuration commands change one stored snapshot, as the back end does. */
function backend(initial: StateSnapshot = state()): { host: FakeHost; stored: () => StateSnapshot } {
  let snapshot = structuredClone(initial);
  let nextId = 100;
  const host = installFakeHost()
    .reply('app_info', { version: '0.2.25' })
    .reply('get_realm_config', realmConfig())
    .reply('default_install_path', DEFAULT_PATH)
    .reply('detect_installs', [])
    .reply('plugin:updater|check', null)
    .on('get_state', () => structuredClone(snapshot))
    .on('delete_game', ({ id }) => {
      snapshot = { ...snapshot, games: snapshot.games.filter((g) => g.id !== id) };
      return null;
    })
    .on('add_game', ({ location }) => {
      const added = game({ id: `g${nextId++}`, location: String(location), windowed: true, maphack: true });
      snapshot = { ...snapshot, games: [...snapshot.games, added] };
      return added;
    })
    .on('set_auto_patch', ({ autoPatch }) => {
      snapshot = { ...snapshot, auto_patch: Boolean(autoPatch) };
      return null;
    })
    .on('set_windowed', ({ gameId, windowed }) => {
      snapshot = { ...snapshot, games: snapshot.games.map((g) => (g.id === gameId ? { ...g, windowed: Boolean(windowed) } : g)) };
      return null;
    });
  return { host, stored: () => snapshot };
}

/** Replies, cache notifications and renders chain through several zero-delay timers. */
const settle = () => advance(5);

async function mount() {
  const result = renderWithCache(<SettingsView />);
  await settle();
  return result;
}

const field = () => screen.getByLabelText('Carpeta del juego') as HTMLInputElement;
const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;
const toggle = (name: string) => screen.getByRole('switch', { name }) as HTMLButtonElement;
const failureLines = () => Array.from(document.querySelectorAll('[data-slot="failure"]'), (el) => el.textContent);
const noGame = () => state({ games: [] });

// Each test renders the whole view; on a loaded machine the first one alone can pass 5 s.
vi.setConfig({ testTimeout: 30000 });

beforeEach(() => {
  vi.useFakeTimers();
});

describe('the folder field', () => {
  it('shows the default path without a game, refills when cleared and opens the picker at its parent', async () => {
    const { host } = backend(noGame());
    host.reply('plugin:dialog|open', null);
    await mount();
    expect(field().value).toBe(DEFAULT_PATH);
    fireEvent.change(field(), { target: { value: '   ' } });
    expect(field().value).toBe(DEFAULT_PATH);

    fireEvent.click(button('Explorar…'));
    await settle();
    expect(host.callsOf('plugin:dialog|open')[0]?.args).toEqual({
      directory: true,
      title: 'Seleccioná la carpeta del juego (vacía o nueva, lo que prefieras)',
      defaultPath: 'C:\\Users\\ana\\Desktop',
    });
    expect(field().value).toBe(DEFAULT_PATH); // cancelled: nothing changes

    host.reply('plugin:dialog|open', 'E:\\D2');
    fireEvent.click(button('Explorar…'));
    await settle();
    expect(field().value).toBe('E:\\D2');
    expect(screen.getByText(/^Sugerido: una carpeta normal como el Escritorio\./)).toBeTruthy();
  });

  it('stays empty with the generic placeholder and a disabled install button when no default path is known', async () => {
    const { host } = backend(noGame());
    host.fail('default_install_path', 'boom').reply('plugin:dialog|open', null);
    await mount();
    await advance(1000); // its one retry
    expect(field().value).toBe('');
    expect(field().placeholder).toBe('Elegí una carpeta donde puedas escribir');
    expect(button('Instalar y parchear').disabled).toBe(true);
    fireEvent.click(button('Explorar…'));
    await settle();
    expect(host.callsOf('plugin:dialog|open')[0]?.args).not.toHaveProperty('defaultPath');
  });

  it('takes a changed game record and keeps an edit while the record stays the same', async () => {
    const { host } = backend();
    const { client } = await mount();
    expect(field().value).toBe('C:\\Juegos\\Diablo II');
    expect(field().placeholder).toBe(DEFAULT_PATH);
    fireEvent.change(field(), { target: { value: 'D:\\Otro' } });
    void client.refetchQueries({ queryKey: ['state'] });
    await settle();
    expect(field().value).toBe('D:\\Otro');
    host.reply('get_state', state({ games: [game({ location: 'F:\\Nuevo' })] }));
    void client.refetchQueries({ queryKey: ['state'] });
    await settle();
    expect(field().value).toBe('F:\\Nuevo');
  });

  it('offers detected installations only without a game', async () => {
    const { host } = backend(noGame());
    host.reply('detect_installs', ['D:\\Games\\Diablo II', 'C:\\D2']);
    await mount();
    expect(screen.getByText('Detectamos una instalación existente:')).toBeTruthy();
    fireEvent.click(button('C:\\D2'));
    expect(field().value).toBe('C:\\D2');
    expect(button('Abrir carpeta').disabled).toBe(true);
  });

  it('opens the game folder, not the field', async () => {
    const { host } = backend();
    host.reply('detect_installs', ['D:\\Games\\Diablo II']).reply('open_folder', null);
    await mount();
    expect(screen.queryByText('Detectamos una instalación existente:')).toBeNull();
    fireEvent.change(field(), { target: { value: 'D:\\Otro' } });
    fireEvent.click(button('Abrir carpeta'));
    await settle();
    expect(host.callsOf('open_folder').map((c) => c.args)).toEqual([{ location: 'C:\\Juegos\\Diablo II' }]);
  });
});

describe('the install button', () => {
  it('needs a folder and at least one channel', async () => {
    const { host } = backend(noGame());
    host.reply('get_realm_config', realmConfig({ manifests: {} }));
    await mount();
    expect(field().value).toBe(DEFAULT_PATH);
    expect(button('Instalar y parchear').disabled).toBe(true);
  });

  it('shows a failed realm configuration and keeps install and safe launch off', async () => {
    const { host } = backend();
    host.fail('get_realm_config', 'network error: timeout');
    await mount();
    expect(
      screen.getByText('No se pudo contactar al realm (network error: timeout). Verificá tu conexión e intentá de nuevo.'),
    ).toBeTruthy();
    expect(button('Actualizar instalación').disabled).toBe(true);
    expect(button('Verificar archivos').disabled).toBe(true);
    expect(button('Lanzar').disabled).toBe(true);
  });
});

describe('the install flow', () => {
  it('validates, deletes every stored game in order, adds, then patches the new folder', async () => {
    const { host, stored } = backend(state({ games: [game({ id: 'a', windowed: false, maphack: false }), game({ id: 'b' })] }));
    const patch = host.hold('patch_install');
    host.reply('validate_install_location', null);
    await mount();
    expect(toggle('Abrir en pantalla completa').getAttribute('aria-checked')).toBe('false');
    fireEvent.change(field(), { target: { value: '  E:\\Vexmoor  ' } });
    fireEvent.click(button('Actualizar instalación'));
    await settle();
    await settle();

    const steps = host.calls.filter((c) => c.cmd !== 'get_state').slice(-5);
    expect(steps.map((c) => [c.cmd, c.args.location ?? c.args.id ?? c.args.installRoot])).toEqual([
      ['validate_install_location', 'E:\\Vexmoor'],
      ['delete_game', 'a'],
      ['delete_game', 'b'],
      ['add_game', 'E:\\Vexmoor'],
      ['patch_install', 'E:\\Vexmoor'],
    ]);
    expect(host.callsOf('patch_install')[0]?.args.channelUrls).toEqual(['https://realm.test/base.json', 'https://realm.test/hd.json']);
    // Each step waited for the state refresh after it.
    const order = host.calls.map((c) => c.cmd);
    const after = (cmd: string, nth = 0) => order[order.indexOf(cmd) + 1 + nth];
    expect(after('delete_game')).toBe('get_state');
    expect(after('add_game')).toBe('get_state');
    expect(stored().games.map((g) => g.id)).toEqual(['g100']);

    expect(screen.getByText('Comparando archivos con el realm…')).toBeTruthy();
    expect(button('Instalando…').disabled).toBe(true);
    host.channelOf('patch_install').send(progress({ phase: 'verify', percent: 0.5 }));
    await settle();
    expect(screen.getByText('Verificando integridad')).toBeTruthy();
    expect(screen.queryByText('Comparando archivos con el realm…')).toBeNull();

    host.channelOf('patch_install').end();
    patch.resolve(null);
    await settle();
    expect(screen.getByText('Instalación lista para jugar.')).toBeTruthy();
    // The new record comes with add_game's defaults: both switches on again.
    expect(toggle('Abrir en ventana').getAttribute('aria-checked')).toBe('true');
    expect(toggle('Cargar BH (maphack)').getAttribute('aria-checked')).toBe('true');
    expect(field().value).toBe('E:\\Vexmoor');
  });

  it('stops at a rejected folder and shows the reason as one line', async () => {
    const { host } = backend();
    host.fail('validate_install_location', REJECTION);
    await mount();
    fireEvent.click(button('Actualizar instalación'));
    await settle();
    expect(host.calls.map((c) => c.cmd).filter((c) => ['delete_game', 'add_game', 'patch_install'].includes(c))).toEqual([]);
    expect(failureLines()).toEqual([REJECTION]);
    const line = document.querySelector('[data-slot="failure"]') as HTMLElement;
    expect(line.className).not.toMatch(/whitespace-pre|break-spaces/);
    expect(button('Actualizar instalación').disabled).toBe(false);
  });

  it('keeps the deletions when add_game fails and shows the no-game layout', async () => {
    const { host, stored } = backend(state({ games: [game({ id: 'a' }), game({ id: 'b' })] }));
    host.reply('validate_install_location', null).fail('add_game', 'config error: disco lleno');
    await mount();
    fireEvent.click(button('Actualizar instalación'));
    for (let i = 0; i < 4; i++) await settle();
    expect(stored().games).toEqual([]);
    expect(host.count('patch_install')).toBe(0);
    expect(failureLines()).toEqual(['config error: disco lleno']);
    expect(button('Instalar y parchear').disabled).toBe(false);
    expect(screen.queryByRole('button', { name: 'Verificar archivos' })).toBeNull();
    expect(screen.getByText(/^Sugerido:/)).toBeTruthy();
    expect(field().value).toBe('C:\\Juegos\\Diablo II');
  });

  it('ignores a second press during the steps before the patch step', async () => {
    const { host } = backend();
    const validate = host.hold('validate_install_location');
    host.hold('patch_install');
    await mount();
    fireEvent.click(button('Actualizar instalación'));
    fireEvent.click(button(/Actualizar instalación|Instalando…/));
    await settle();
    expect(host.count('validate_install_location')).toBe(1);
    expect(button('Instalando…').disabled).toBe(true);
    expect(button('Verificar archivos').disabled).toBe(true);
    validate.resolve(null);
    for (let i = 0; i < 4; i++) await settle();
    expect(host.count('delete_game')).toBe(1);
    expect(host.count('add_game')).toBe(1);
    expect(host.count('patch_install')).toBe(1);
  });

  it('leaving the tab mid-flow finishes replacing the record but starts no download', async () => {
    const { host, stored } = backend();
    const validate = host.hold('validate_install_location');
    const { unmount } = await mount();
    fireEvent.click(button('Actualizar instalación'));
    await settle();
    unmount();
    validate.resolve(null);
    for (let i = 0; i < 4; i++) await settle();
    expect(stored().games.map((g) => g.id)).toEqual(['g100']);
    expect(host.count('patch_install')).toBe(0);
  });

  it('a patch failure ends the flow with its text and the added game kept', async () => {
    const { host, stored } = backend();
    host.reply('validate_install_location', null).fail('patch_install', 'patch error: hash mismatch');
    await mount();
    fireEvent.click(button('Actualizar instalación'));
    for (let i = 0; i < 5; i++) await settle();
    expect(failureLines()).toEqual(['patch error: hash mismatch']);
    expect(stored().games.map((g) => g.id)).toEqual(['g100']);
    expect(screen.queryByText('Instalación lista para jugar.')).toBeNull();
  });
});

describe('the verify flow', () => {
  it('patches the game folder and shows the waiting line again until the second run’s own first message', async () => {
    const { host } = backend();
    const patch = host.hold('patch_install');
    await mount();
    fireEvent.change(field(), { target: { value: 'D:\\NoEsEste' } });
    fireEvent.click(button('Verificar archivos'));
    await settle();
    expect(host.callsOf('patch_install')[0]?.args.installRoot).toBe('C:\\Juegos\\Diablo II');
    const first = host.channelOf('patch_install');
    first.send(progress({ phase: 'download', bytes_done: 1572864, bytes_total: 5242880 }));
    await settle();
    expect(screen.getByText('1.5 MB / 5.0 MB')).toBeTruthy();
    patch.resolve(null);
    await settle();
    expect(screen.getByText('Instalación verificada: los archivos están al día.')).toBeTruthy();

    fireEvent.click(button('Verificar archivos'));
    await settle();
    expect(screen.queryByText('Instalación verificada: los archivos están al día.')).toBeNull();
    expect(screen.getByText('Comparando archivos con el realm…')).toBeTruthy();
    first.send(progress({ phase: 'delete', percent: 0.9 })); // a late message of the first run
    await settle();
    expect(screen.getByText('Comparando archivos con el realm…')).toBeTruthy();
    host.channelOf('patch_install').send(progress({ phase: 'verify', percent: 0.4567 }));
    await settle();
    expect(screen.getByText('46%')).toBeTruthy();
    patch.reject('patch error: network');
    await settle();
    expect(failureLines()).toEqual(['patch error: network']);
  });
});

describe('compatibility', () => {
  it('applies the DEP fix to the game’s Game.exe and shows each outcome', async () => {
    const { host } = backend();
    const dep = host.hold('apply_dep');
    await mount();
    expect(screen.getByText('C:\\Juegos\\Diablo II\\Game.exe')).toBeTruthy();
    fireEvent.click(button('Aplicar'));
    await settle();
    expect(host.callsOf('apply_dep')[0]?.args).toEqual({ exePath: 'C:\\Juegos\\Diablo II\\Game.exe' });
    expect(button('Aplicando…').disabled).toBe(true);
    dep.reject('registry error: acceso denegado');
    await settle();
    expect(failureLines()).toEqual(['No se pudo aplicar el fix. registry error: acceso denegado']);
    fireEvent.click(button('Aplicar'));
    await settle();
    expect(failureLines()).toEqual([]);
    dep.resolve(null);
    await settle();
    expect(screen.getByText('Fix DEP aplicado a Game.exe.')).toBeTruthy();
  });

  it('launches in safe mode; a failure goes to the Instalación card', async () => {
    const { host } = backend();
    host.fail('launch_safe', 'launch error: Game.exe not found');
    await mount();
    fireEvent.click(button('Lanzar'));
    await settle();
    expect(host.callsOf('launch_safe')[0]?.args).toEqual({ gameId: 'g1', realmIp: '10.0.0.5' });
    const install = screen.getByRole('region', { name: 'Instalación' });
    expect(within(install).getByText('launch error: Game.exe not found')).toBeTruthy();
    host.reply('launch_safe', []);
    fireEvent.click(button('Lanzar'));
    await settle();
    expect(screen.getByText('Game.exe lanzado en modo seguro.')).toBeTruthy();
    expect(within(install).getByText('launch error: Game.exe not found')).toBeTruthy();
  });

  it('offers the elevated close for instances left open, and words a failure by its kind', async () => {
    const { host } = backend();
    host.reply('kill_game_instances', { terminated: 1, closed_gracefully: 0, remaining: 2 });
    host.reply('kill_game_instances_elevated', null);
    await mount();
    fireEvent.click(button('Cerrar'));
    await settle();
    expect(screen.getByText('1 cerrada, 2 no se pudieron cerrar — probablemente corren con permisos de administrador.')).toBeTruthy();
    fireEvent.click(button('Cerrar con permisos de administrador'));
    await settle();
    expect(host.count('kill_game_instances_elevated')).toBe(1);
    expect(screen.getByText('Se lanzó el cierre con administrador — aceptá el aviso de Windows.')).toBeTruthy();

    host.fail('kill_game_instances', 'kill error: denied');
    fireEvent.click(button('Cerrar'));
    await settle();
    expect(failureLines()).toEqual(['No se pudieron cerrar las instancias.']);
    expect(screen.queryByText(/Se lanzó el cierre/)).toBeNull();
    host.fail('kill_game_instances', new Error('bridge closed'));
    fireEvent.click(button('Cerrar'));
    await settle();
    expect(failureLines()).toEqual(['No se pudieron cerrar las instancias. bridge closed']);
  });
});

describe('the switches', () => {
  it('without a game: display and maphack on and disabled with their off texts; auto-patch still turns', async () => {
    backend(noGame());
    await mount();
    const windowed = toggle('Abrir en pantalla completa');
    expect([windowed.getAttribute('aria-checked'), windowed.disabled]).toEqual(['true', true]);
    const maphack = toggle('Cargar BH (maphack)');
    expect([maphack.getAttribute('aria-checked'), maphack.disabled]).toEqual(['true', true]);
    expect(screen.getByText('El juego abre ocupando toda la pantalla.')).toBeTruthy();
    expect(
      screen.getByText('El juego abre vanilla, sin maphack. Útil si el juego crashea o preferís jugar sin extras.'),
    ).toBeTruthy();

    const auto = toggle('Actualizar el juego automáticamente');
    expect(auto.getAttribute('aria-checked')).toBe('false');
    fireEvent.click(auto);
    await settle();
    await settle();
    expect(auto.getAttribute('aria-checked')).toBe('true');
    expect(screen.getByText('Si el realm publica archivos nuevos, el launcher los descarga solo al abrir.')).toBeTruthy();
  });

  it('shows the stored value and stays disabled until the state refresh after the call', async () => {
    const { host } = backend();
    await mount();
    const stateReply = host.hold('get_state');
    fireEvent.click(toggle('Abrir en ventana'));
    await settle();
    expect(host.callsOf('set_windowed')[0]?.args).toEqual({ gameId: 'g1', windowed: false });
    expect(toggle('Abrir en ventana').getAttribute('aria-checked')).toBe('true');
    expect(toggle('Abrir en ventana').disabled).toBe(true);
    stateReply.resolve(state({ games: [game({ windowed: false })] }));
    await settle();
    const windowed = toggle('Abrir en pantalla completa');
    expect([windowed.getAttribute('aria-checked'), windowed.disabled]).toEqual(['false', false]);
  });

  it.each([
    ['a command’s text', 'config error: locked', 'No se pudo guardar la preferencia.'],
    ['an error object', new Error('bridge closed'), 'No se pudo guardar la preferencia. bridge closed'],
  ])('a failed call shows the failure line (%s)', async (_kind, failure, windowedLine) => {
    const { host } = backend();
    host.fail('set_windowed', failure).fail('set_maphack', failure).fail('set_auto_patch', failure);
    await mount();
    fireEvent.click(toggle('Abrir en ventana'));
    fireEvent.click(toggle('Cargar BH (maphack)'));
    fireEvent.click(toggle('Actualizar el juego automáticamente'));
    await settle();
    expect(failureLines()).toEqual([windowedLine, windowedLine, 'No se pudo guardar la preferencia.']);
    expect(toggle('Abrir en ventana').getAttribute('aria-checked')).toBe('true');
    expect(toggle('Abrir en ventana').disabled).toBe(false);
  });
});

describe('about and diagnostics', () => {
  it('shows version, realm, config and a held update; copies the diagnostics with the last failure', async () => {
    const { host } = backend(state({ games: [game({ windowed: false, maphack: false })] }));
    host.reply('plugin:updater|check', update({ version: '0.3.0' })).reply('plugin:clipboard-manager|write_text', null);
    host.fail('validate_install_location', 'bad\n\nfolder');
    await mount();
    const about = screen.getByRole('region', { name: 'Acerca de' });
    expect(within(about).getByText('0.2.25')).toBeTruthy();
    expect(within(about).getByText('v0.3.0 disponible')).toBeTruthy();
    expect(within(about).getByText(state().config_dir)).toBeTruthy();

    fireEvent.click(button('Actualizar instalación'));
    await settle();
    fireEvent.click(button('Copiar'));
    await settle();
    expect(host.callsOf('plugin:clipboard-manager|write_text')[0]?.args.text).toBe(
      [
        'Launcher: 0.2.25',
        'Realm: Vexmoor',
        'Instalación: C:\\Juegos\\Diablo II',
        'Ventana: no (pantalla completa)',
        'Maphack (BH): no',
        `Config: ${state().config_dir}`,
        'Último error: bad\n\nfolder',
      ].join('\n'),
    );
    expect(button('Copiado')).toBeTruthy();
    await advance(2480); // the write settled within the last 5 ms
    expect(button('Copiado')).toBeTruthy();
    await advance(20);
    expect(button('Copiar')).toBeTruthy();
  });

  it('without replies: "…" for the version, "?" in the diagnostics, and a failed write shows nothing', async () => {
    const host = installFakeHost()
      .fail('app_info', 'x')
      .fail('get_state', 'x')
      .reply('get_realm_config', realmConfig())
      .reply('default_install_path', DEFAULT_PATH)
      .reply('detect_installs', [])
      .reply('plugin:updater|check', null)
      .fail('plugin:clipboard-manager|write_text', 'clipboard busy');
    await mount();
    await advance(1000);
    const about = screen.getByRole('region', { name: 'Acerca de' });
    expect(within(about).getByText('…')).toBeTruthy();
    expect(within(about).queryByText('Actualización')).toBeNull();
    fireEvent.click(button('Copiar'));
    await settle();
    expect(host.callsOf('plugin:clipboard-manager|write_text')[0]?.args.text).toBe(
      'Launcher: ?\nRealm: Vexmoor\nInstalación: (ninguna)\nVentana: -\nMaphack (BH): -\nConfig: ?\nÚltimo error: (ninguno)',
    );
    expect(button('Copiar')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Copiado' })).toBeNull();
  });
});
