import { act, fireEvent, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import type { PatchProgress, RealmConfig, StateSnapshot } from '../bridge/types';
import { AppShell } from '../components/AppShell';
import { keys, usePatchInstall } from '../queries';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { game, progress, realmConfig, state } from '../testing/fixtures';
import { advance, renderWithCache, setVisibility } from '../testing/render';
import { PlayView } from './PlayView';

const urls = ['https://realm.test/base.json', 'https://realm.test/hd.json'];
const root = 'C:\\Juegos\\Diablo II';
const lineOffline = 'Sin conexión con el servidor (10.0.0.5:6112). Verificá que esté encendido e intentá de nuevo.';
const lineBack = 'El servidor volvió a estar online.';
const lineUpToDate = 'Tu instalación está al día.';
const lineToUpdate = 'Hay archivos por actualizar.';

interface Replies {
  state?: StateSnapshot;
  config?: RealmConfig;
  needs?: boolean;
  ping?: number | null;
}

function realmHost(replies: Replies = {}): FakeHost {
  return installFakeHost()
    .reply('get_state', replies.state ?? state())
    .reply('get_realm_config', replies.config ?? realmConfig())
    .reply('needs_patch', replies.needs ?? false)
    .reply('ping_realm', replies.ping === undefined ? 42 : replies.ping)
    .reply('plugin:updater|check', null);
}

// A few ms let chained fetches (the state and the realm, then the check) and their renders settle.
const settle = () => advance(10);

async function mount() {
  const view = renderWithCache(<PlayView onOpenSettings={() => {}} />);
  await settle();
  return view;
}

const badge = () => document.querySelector('[data-slot=badge]')?.textContent ?? null;
const mainButton = () => screen.getByRole<HTMLButtonElement>('button', { name: /^(Jugar|Actualizar|Esperá…)$/ });
const text = (content: string) => screen.queryByText(content);
/** The commands the view sent, without the periodic ping and the update check. */
const sent = (host: FakeHost) =>
  host.calls.filter((c) => c.cmd !== 'ping_realm' && !c.cmd.startsWith('plugin:')).map((c) => c.cmd);

beforeEach(() => {
  vi.useFakeTimers();
  window.localStorage.clear();
});

describe('realm status', () => {
  it.each<[string, Replies & { holdConfig?: boolean }, string, boolean]>([
    ['ping 37', { ping: 37 }, 'online · 37ms', false],
    ['ping null', { ping: null }, 'offline', true],
    ['realm config still loading', { holdConfig: true }, 'online', false],
    ['realm port 0', { config: realmConfig({ realm_port: 0 }), ping: null }, 'online', false],
  ])('%s', async (_name, replies, shown, offlineLine) => {
    const host = realmHost(replies);
    if (replies.holdConfig) host.hold('get_realm_config');
    await mount();
    expect(badge()).toBe(shown);
    expect(text(lineOffline) !== null).toBe(offlineLine);
    if (replies.config?.realm_port === 0) expect(host.count('ping_realm')).toBe(0);
    // Being offline does not disable the button.
    expect(mainButton().disabled).toBe(false);
  });

  it('a failed realm configuration reads online, checks nothing and the button does nothing', async () => {
    const host = realmHost().fail('get_realm_config', 'realm config error: timeout');
    await mount();
    expect(badge()).toBe('online');
    expect(host.count('get_realm_config')).toBe(1); // no retry
    fireEvent.click(mainButton());
    await settle();
    expect(sent(host)).toEqual(['get_state', 'get_realm_config']);
  });

  it('an offline realm whose configuration refetch failed says the realm could not be reached', async () => {
    const host = realmHost({ ping: null });
    const { client } = await mount();
    host.fail('get_realm_config', 'boom');
    void act(() => void client.invalidateQueries({ queryKey: keys.realmConfig() }));
    await settle();
    expect(badge()).toBe('offline');
    expect(text('No se pudo contactar al realm para verificar el servidor.')).not.toBeNull();
    expect(text(lineOffline)).toBeNull();
  });
});

describe('back-online line', () => {
  it('shows for 6000 ms after the ping comes back, and goes at once when the realm drops again', async () => {
    const host = realmHost();
    const ping = host.hold('ping_realm');
    const nextPing = async () => {
      for (let i = 0; i < 200 && ping.pending === 0; i++) await advance(100);
      expect(ping.pending).toBe(1);
    };
    const reply = async (ms: number | null) => {
      act(() => ping.resolve(ms));
      await settle();
    };
    await mount();
    await reply(null);
    expect(badge()).toBe('offline');
    expect(text(lineBack)).toBeNull(); // the value at mount is only recorded

    await nextPing();
    await reply(40);
    expect(badge()).toBe('online · 40ms');
    expect(text(lineBack)).not.toBeNull();
    await advance(5950);
    expect(text(lineBack)).not.toBeNull();
    await advance(60);
    expect(text(lineBack)).toBeNull();
    expect(badge()).toBe('online · 40ms');

    // Gone, back after a slow ping, gone again at the next ping 3 s later.
    await nextPing();
    await reply(null);
    await nextPing();
    await advance(7000);
    await reply(40);
    expect(text(lineBack)).not.toBeNull();
    await nextPing();
    await reply(null);
    expect(badge()).toBe('offline');
    expect(text(lineBack)).toBeNull();
    await advance(10000);
    expect(text(lineBack)).toBeNull();
  });

  it('never shows when the view mounts while the realm answers', async () => {
    realmHost({ ping: 40 });
    await mount();
    for (let i = 0; i < 3; i++) {
      expect(text(lineBack)).toBeNull();
      await advance(5000);
    }
  });
});

describe('installation check', () => {
  it.each<[string, Replies & { holdCheck?: boolean; failCheck?: boolean }, string | null, string, boolean]>([
    ['checking', { holdCheck: true }, 'Verificando contra el realm…', 'Jugar', true],
    ['check failed', { failCheck: true }, 'No se pudo verificar la instalación contra el realm.', 'Jugar', true],
    ['up to date', { needs: false }, lineUpToDate, 'Jugar', false],
    ['files to update', { needs: true }, lineToUpdate, 'Actualizar', false],
    ['no manifests', { config: realmConfig({ manifests: {} }) }, null, 'Jugar', false],
  ])('%s', async (_name, replies, line, label, disabled) => {
    const host = realmHost(replies);
    if (replies.holdCheck) host.hold('needs_patch');
    if (replies.failCheck) host.fail('needs_patch', 'patch error: hashing Game.exe');
    await mount();
    const lines = ['Verificando contra el realm…', 'No se pudo verificar la instalación contra el realm.', lineUpToDate, lineToUpdate];
    for (const each of lines) expect(text(each) !== null, each).toBe(each === line);
    expect(text('patch error: hashing Game.exe')).toBeNull();
    expect(mainButton().textContent).toBe(label);
    expect(mainButton().disabled).toBe(disabled);
    if (replies.config) expect(host.count('needs_patch')).toBe(0);
    else expect(host.callsOf('needs_patch')[0]?.args).toEqual({ channelUrls: urls, installRoot: root });
  });
});

describe('main button', () => {
  it('patches with the progress panel, checks again, then launches', async () => {
    const host = realmHost({ needs: true });
    const install = host.hold('patch_install');
    await mount();
    fireEvent.click(mainButton());
    await settle();
    // Before the first message: the initial record.
    expect(text('Comparando archivos con el realm…')).not.toBeNull();
    expect(document.querySelector('[data-slot=patch-progress-amount]')?.textContent).toBe('0%');
    expect(screen.queryByRole('button', { name: 'Actualizar' })).toBeNull();
    const args = host.callsOf('patch_install')[0]?.args;
    expect(args).toMatchObject({ channelUrls: urls, installRoot: root });
    expect(args?.onEvent).toMatch(/^__CHANNEL__:\d+$/);

    act(() => {
      host.channelOf('patch_install').send(progress({ phase: 'verify', file: 'd2data.mpq', percent: 0.4567 })).end();
    });
    expect(text('Verificando integridad')).not.toBeNull();
    expect(text('46%')).not.toBeNull();

    host.reply('needs_patch', false);
    act(() => install.resolve(null));
    await settle();
    expect(text(lineUpToDate)).not.toBeNull();
    expect(mainButton().textContent).toBe('Jugar');

    host.reply('launch', [{ pid: 10 }]);
    fireEvent.click(mainButton());
    await settle();
    expect(sent(host)).toEqual(['get_state', 'get_realm_config', 'needs_patch', 'patch_install', 'needs_patch', 'launch']);
    expect(host.callsOf('launch')[0]?.args).toEqual({ gameId: 'g1', realmIp: '10.0.0.5' });
    expect(text('Game.exe lanzado (1 instancia).')).not.toBeNull();
  });

  it('a failed patch run shows its text and keeps the update offer, without checking again', async () => {
    const host = realmHost({ needs: true }).fail('patch_install', 'patch error: HTTP 404 for base.json');
    await mount();
    fireEvent.click(mainButton());
    await settle();
    expect(text('patch error: HTTP 404 for base.json')).not.toBeNull();
    expect(document.querySelector('[data-slot=patch-progress]')).toBeNull();
    expect(text(lineToUpdate)).not.toBeNull();
    expect(mainButton().textContent).toBe('Actualizar');
    expect(host.count('needs_patch')).toBe(1);
  });

  it.each([
    [[{ pid: 1 }], 'Game.exe lanzado (1 instancia).'],
    [[], 'Game.exe lanzado (0 instancias).'],
    [[{ pid: 1 }, { pid: 2 }], 'Game.exe lanzado (2 instancias).'],
  ])('launch replying %j reads %s', async (reply, line) => {
    const host = realmHost();
    const launch = host.hold('launch');
    await mount();
    fireEvent.click(mainButton());
    await settle();
    expect(mainButton().textContent).toBe('Esperá…');
    expect(mainButton().disabled).toBe(true);
    act(() => launch.resolve(reply));
    await settle();
    expect(text(line)).not.toBeNull();
    expect(mainButton().disabled).toBe(false);
  });

  it('a failed launch shows its text until the next press', async () => {
    const host = realmHost().fail('launch', 'launch error: cannot resolve realm.test');
    await mount();
    fireEvent.click(mainButton());
    await settle();
    expect(text('launch error: cannot resolve realm.test')).not.toBeNull();
    const launch = host.hold('launch');
    fireEvent.click(mainButton());
    expect(text('launch error: cannot resolve realm.test')).toBeNull();
    act(() => launch.resolve([]));
    await settle();
  });
});

describe('automatic patch', () => {
  const autoState = () => state({ auto_patch: true });

  it('starts one run at mount, from the initial record', async () => {
    const host = realmHost({ state: autoState(), needs: true });
    host.hold('patch_install');
    await mount();
    expect(host.count('patch_install')).toBe(1);
    expect(text('Comparando archivos con el realm…')).not.toBeNull();
    expect(document.querySelector('[data-slot=patch-progress-amount]')?.textContent).toBe('0%');
  });

  it('does not start without auto_patch', async () => {
    const host = realmHost({ needs: true });
    await mount();
    expect(host.count('patch_install')).toBe(0);
  });

  it('a failed run is not repeated until the check has been not true once', async () => {
    const host = realmHost({ state: autoState(), needs: true }).fail('patch_install', 'patch error: disk full');
    const { client } = await mount();
    expect(text('patch error: disk full')).not.toBeNull();
    expect(text(lineToUpdate)).not.toBeNull();
    expect(mainButton().textContent).toBe('Actualizar');
    await advance(60000);
    expect(host.count('patch_install')).toBe(1);

    const recheck = async (needs: boolean) => {
      host.reply('needs_patch', needs);
      void act(() => void client.invalidateQueries({ queryKey: keys.needsPatch(urls, root) }));
      await settle();
    };
    await recheck(true);
    expect(host.count('patch_install')).toBe(1);
    await recheck(false);
    await recheck(true);
    expect(host.count('patch_install')).toBe(2);
    // The failure line stays: an automatic run does not clear it.
    expect(text('patch error: disk full')).not.toBeNull();
  });

  it('a successful run whose recheck is still true does not run again', async () => {
    const host = realmHost({ state: autoState(), needs: true }).reply('patch_install', null);
    await mount();
    await settle();
    expect(host.count('needs_patch')).toBe(2);
    expect(host.count('patch_install')).toBe(1);
    expect(text(lineToUpdate)).not.toBeNull();
  });

  it('every mount may start one, but not while an earlier run on the folder is still going', async () => {
    const host = realmHost({ state: autoState(), needs: true });
    const install = host.hold('patch_install');
    const { client, unmount } = await mount();
    expect(host.count('patch_install')).toBe(1);
    unmount();

    renderWithCache(<PlayView onOpenSettings={() => {}} />, client);
    await settle();
    expect(host.count('patch_install')).toBe(1);
    expect(document.querySelector('[data-slot=patch-progress]')).toBeNull(); // nothing shows the old run
    expect(mainButton().disabled).toBe(true);

    act(() => install.reject('patch error: cancelled'));
    await settle();
    expect(host.count('patch_install')).toBe(2);
    expect(text('patch error: cancelled')).toBeNull(); // the earlier mount's outcome is not shown
  });
});

describe('account notice', () => {
  it('uses the first-visit wording on the first display only', async () => {
    realmHost({ state: state({ games: [] }) });
    renderWithCache(<AppShell />);
    await settle();
    const descriptions = [...document.querySelectorAll('[data-slot=card-description]')].map((d) => d.textContent);
    expect(descriptions[1]).toBe(
      'La cuenta se crea solo por la web — el juego no tiene creación de cuentas. Sin cuenta no podés entrar al realm.',
    );
    expect(screen.getByText('solo por la web').className).toContain('text-gold');
    expect(screen.getByRole('button', { name: 'Crear cuenta en vexmoor.net/cuenta' })).toBeTruthy();
    expect(window.localStorage.getItem('vexmoor.account-notice-seen')).toBe('1');

    fireEvent.click(screen.getByRole('button', { name: 'Configurar instalación' }));
    expect(document.querySelector('[data-view=settings]')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Jugar' }));
    await settle();
    expect(text('Ingresá al Orvane para administrar tu cuenta y personajes.')).not.toBeNull();
    expect(screen.getByRole('button', { name: 'Ingresar al Orvane' })).toBeTruthy();
  });

  it('opens the account page, with a game too', async () => {
    const host = realmHost().reply('plugin:opener|open_url', null);
    window.localStorage.setItem('vexmoor.account-notice-seen', '1');
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Ingresar al Orvane' }));
    await settle();
    expect(host.callsOf('plugin:opener|open_url')[0]?.args).toEqual({ url: 'https://vexmoor.net/cuenta' });
  });

  it('storage that cannot be read counts as a first visit; a failed write is ignored', async () => {
    realmHost();
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    try {
      await mount();
      expect(screen.getByRole('button', { name: 'Crear cuenta en vexmoor.net/cuenta' })).toBeTruthy();
    } finally {
      vi.restoreAllMocks();
    }
  });
});

describe('without a game', () => {
  it('still pings every 10000 ms while mounted and visible, showing none of it', async () => {
    const host = realmHost({ state: state({ games: [] }), ping: null });
    const { unmount } = await mount();
    expect(text('Bienvenido a Vexmoor')).not.toBeNull();
    expect(text('Todavía no configuraste tu instalación de Diablo II 1.14d.')).not.toBeNull();
    expect(badge()).toBeNull();
    expect(host.count('needs_patch')).toBe(0);
    expect(host.count('ping_realm')).toBe(1);
    await advance(10000);
    expect(host.count('ping_realm')).toBe(2);
    expect(host.callsOf('ping_realm')[1]?.args).toEqual({ realmIp: '10.0.0.5', realmPort: 6112 });

    await setVisibility('hidden');
    await advance(30000);
    expect(host.count('ping_realm')).toBe(2);
    await setVisibility('visible');
    await advance(10000);
    const seen = host.count('ping_realm');
    expect(seen).toBeGreaterThan(2);

    unmount();
    await advance(30000);
    expect(host.count('ping_realm')).toBe(seen);
  });

  it('shows the welcome layout while the state has not arrived, then the game card', async () => {
    const host = realmHost();
    const held = host.hold('get_state');
    await mount();
    expect(text('Bienvenido a Vexmoor')).not.toBeNull();
    act(() => held.resolve(state({ games: [game({ id: 'g2' }), game({ id: 'g3', location: 'D:\\Otro' })] })));
    await settle();
    expect(text('Bienvenido a Vexmoor')).toBeNull();
    expect(host.callsOf('needs_patch')[0]?.args).toEqual({ channelUrls: urls, installRoot: root });
  });
});

// Stands in for the Settings view: a patch run of its own, which does not check again.
function OtherRun({ onDone }: { onDone: () => void }) {
  const patch = usePatchInstall();
  useEffect(() => {
    patch.mutate({ channelUrls: urls, installRoot: root, onProgress: (_p: PatchProgress) => {} }, { onSettled: onDone });
    // Once, at mount.
  }, []);
  return null;
}

it('a patch run of another view does not refresh the check shown on coming back', async () => {
  const host = realmHost({ needs: true }).reply('patch_install', null);
  const { client, unmount } = await mount();
  unmount();
  const done = vi.fn();
  const other = renderWithCache(<OtherRun onDone={done} />, client);
  await settle();
  expect(done).toHaveBeenCalled();
  other.unmount();
  await advance(20000);
  renderWithCache(<PlayView onOpenSettings={() => {}} />, client);
  await settle();
  expect(host.count('needs_patch')).toBe(1);
  expect(text(lineToUpdate)).not.toBeNull();
});
