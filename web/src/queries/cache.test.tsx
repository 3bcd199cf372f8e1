import { act, fireEvent, screen } from '@testing-library/react';
import type { UseQueryResult } from '@tanstack/react-query';
import { useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import type { StateSnapshot } from '../bridge/types';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { game, realmConfig, state, update } from '../testing/fixtures';
import { advance, renderWithCache, setNetwork, setVisibility } from '../testing/render';
import { useSetWindowed } from './actions';
import { keys } from './entries';
import { channelUrls, entryStatus, firstGame, useAppState, useLauncherUpdate, useRealmConfig, useRealmPing } from './reads';

function Reader({ name, use }: { name: string; use: () => UseQueryResult<unknown> }) {
  const query = use();
  return <output data-testid={name}>{`${entryStatus(query)} ${JSON.stringify(query.data ?? null)}`}</output>;
}

const shown = (name: string) => screen.getByTestId(name).textContent;

/** Mounts `children` while the toggle is on, so tests can unmount and remount readers. */
function Toggle({ children }: { children: React.ReactNode }) {
  const [on, setOn] = useState(true);
  return (
    <>
      <button onClick={() => setOn(!on)}>toggle</button>
      {on && children}
    </>
  );
}
const toggle = () => act(() => fireEvent.click(screen.getByText('toggle')));

let host: FakeHost;
beforeEach(() => {
  vi.useFakeTimers();
  host = installFakeHost();
});

describe('entries', () => {
  it('shares one update check between two readers', async () => {
    host.reply('plugin:updater|check', update(), 50);
    renderWithCache(
      <>
        <Reader name="banner" use={useLauncherUpdate} />
        <Reader name="about" use={useLauncherUpdate} />
      </>,
    );
    await advance(100);
    expect(host.count('plugin:updater|check')).toBe(1);
    expect(shown('about')).toContain('"version":"0.3.0"');
  });

  it('reuses a state reply 4 s old and fetches again at 6 s', async () => {
    host.reply('get_state', state());
    renderWithCache(
      <Toggle>
        <Reader name="state" use={useAppState} />
      </Toggle>,
    );
    await advance(0);
    expect(host.count('get_state')).toBe(1);
    toggle();
    await advance(4000);
    toggle();
    await advance(0);
    expect(host.count('get_state')).toBe(1);
    toggle();
    await advance(2000);
    toggle();
    await advance(0);
    expect(host.count('get_state')).toBe(2);
  });

  it('hides one failed state fetch behind its retry 1000 ms later', async () => {
    let calls = 0;
    host.on('get_state', () => {
      calls += 1;
      if (calls === 1) throw 'config store error: busy';
      return state();
    });
    renderWithCache(<Reader name="state" use={useAppState} />);
    await advance(999);
    expect(shown('state')).toBe('loading null');
    await advance(1);
    expect(shown('state')).toMatch(/^succeeded /);
    expect(calls).toBe(2);
  });

  it('reports a realm-config failure at once, without retrying', async () => {
    host.fail('get_realm_config', 'patch error: request failed');
    renderWithCache(<Reader name="realm" use={useRealmConfig} />);
    await advance(0);
    expect(shown('realm')).toBe('failed null');
    await advance(5000);
    expect(host.count('get_realm_config')).toBe(1);
  });

  it('pings every 10 s only while visible; the update check goes on while hidden', async () => {
    host.reply('ping_realm', 42).reply('plugin:updater|check', null);
    renderWithCache(
      <>
        <Reader name="ping" use={() => useRealmPing('10.0.0.5', 6112)} />
        <Reader name="update" use={useLauncherUpdate} />
      </>,
    );
    await advance(0);
    await advance(20000);
    expect(host.count('ping_realm')).toBe(3);
    await setVisibility('hidden');
    await advance(600000);
    expect(host.count('ping_realm')).toBe(3);
    expect(host.count('plugin:updater|check')).toBe(3);
    expect(host.callsOf('ping_realm')[0]?.args).toEqual({ realmIp: '10.0.0.5', realmPort: 6112 });
  });

  it('refetches only a stale update check when the page becomes visible again', async () => {
    host.reply('get_state', state()).reply('get_realm_config', realmConfig()).reply('plugin:updater|check', null);
    renderWithCache(
      <>
        <Reader name="state" use={useAppState} />
        <Reader name="realm" use={useRealmConfig} />
        <Reader name="update" use={useLauncherUpdate} />
      </>,
    );
    await advance(0);
    await setVisibility('hidden');
    await advance(100000);
    await setVisibility('visible');
    await advance(0);
    expect([host.count('get_state'), host.count('get_realm_config'), host.count('plugin:updater|check')]).toEqual([1, 1, 1]);
    await setVisibility('hidden');
    await advance(199000); // 299000 ms old: the interval has not fired yet
    await setVisibility('visible');
    await advance(0);
    expect(host.count('plugin:updater|check')).toBe(1);
    await setVisibility('hidden');
    vi.setSystemTime(Date.now() + 2000); // older than 300000 ms, before the interval's own turn
    await setVisibility('visible');
    await advance(0);
    expect([host.count('get_state'), host.count('get_realm_config'), host.count('plugin:updater|check')]).toEqual([1, 1, 2]);
  });

  it('does not refetch on window focus', async () => {
    host.reply('get_state', state());
    renderWithCache(<Reader name="state" use={useAppState} />);
    await advance(10000);
    await act(async () => {
      window.dispatchEvent(new Event('focus'));
    });
    await advance(0);
    expect(host.count('get_state')).toBe(1);
  });

  it('waits while offline and refetches stale entries on "online"', async () => {
    host.reply('get_state', state()).reply('get_realm_config', realmConfig());
    const { rerender } = renderWithCache(<Reader name="state" use={useAppState} />);
    await advance(0);
    await setNetwork(false);
    await advance(6000);
    rerender(
      <>
        <Reader name="state" use={useAppState} />
        <Reader name="realm" use={useRealmConfig} />
      </>,
    );
    await advance(1000);
    expect(host.count('get_realm_config')).toBe(0);
    expect(shown('realm')).toBe('loading null');
    await setNetwork(true);
    await advance(0);
    expect(host.count('get_realm_config')).toBe(1);
    expect(host.count('get_state')).toBe(2); // 7 s old: stale
    expect(shown('realm')).toMatch(/^succeeded /);
  });

  it('drops an entry 300000 ms after its last reader unmounts', async () => {
    host.reply('get_realm_config', realmConfig(), 10);
    const { client } = renderWithCache(
      <Toggle>
        <Reader name="realm" use={useRealmConfig} />
      </Toggle>,
    );
    await advance(10);
    toggle();
    await advance(299999);
    expect(client.getQueryData(keys.realmConfig())).toBeDefined();
    await advance(1);
    expect(client.getQueryData(keys.realmConfig())).toBeUndefined();
    toggle();
    expect(shown('realm')).toBe('loading null');
    await advance(10);
    expect(host.count('get_realm_config')).toBe(2);
  });

  it('keeps equal replies and unchanged records in place', async () => {
    let snapshot = state({ games: [game(), game({ id: 'g2' })] });
    host.on('get_state', () => structuredClone(snapshot));
    const { client } = renderWithCache(<Reader name="state" use={useAppState} />);
    await advance(0);
    const first = client.getQueryData<StateSnapshot>(keys.state());
    await act(() => client.refetchQueries({ queryKey: keys.state() }));
    expect(client.getQueryData<StateSnapshot>(keys.state())).toBe(first);
    snapshot = { ...snapshot, auto_patch: true };
    await act(() => client.refetchQueries({ queryKey: keys.state() }));
    const second = client.getQueryData<StateSnapshot>(keys.state());
    expect(second).not.toBe(first);
    expect(firstGame(second)).toBe(firstGame(first));
  });
});

describe('reading the game and the channels', () => {
  it('takes the first of three games', () => {
    const three = state({ games: [game({ id: 'a' }), game({ id: 'b' }), game({ id: 'c' })] });
    expect(firstGame(three)?.id).toBe('a');
    expect(firstGame(state({ games: [] }))).toBeNull();
    expect(firstGame(undefined)).toBeNull();
  });

  it('lists manifest addresses in ascending channel order, the same array for the same reply', () => {
    const config = realmConfig({ manifests: { hd: 'u-hd', '10': 'u-10', base: 'u-base', '9': 'u-9' } });
    expect(channelUrls(config)).toEqual(['u-10', 'u-9', 'u-base', 'u-hd']);
    expect(channelUrls(config)).toBe(channelUrls(config));
    expect(channelUrls(undefined)).toEqual([]);
  });
});

describe('actions', () => {
  function WindowedSwitch() {
    const snapshot = useAppState();
    const setWindowed = useSetWindowed();
    const current = firstGame(snapshot.data);
    return (
      <button
        role="switch"
        aria-checked={current?.windowed ?? false}
        disabled={!current || setWindowed.isPending}
        onClick={() => current && setWindowed.mutate({ gameId: current.id, windowed: !current.windowed })}
      >
        {setWindowed.status}
      </button>
    );
  }

  it('keeps set_windowed running until the next state reply has arrived', async () => {
    let windowed = true;
    host.on('get_state', () => state({ games: [game({ windowed })] }));
    renderWithCache(<WindowedSwitch />);
    await advance(0);
    const refresh = host.hold('get_state');
    host.on('set_windowed', (args) => {
      windowed = args.windowed as boolean;
      return null;
    });
    act(() => fireEvent.click(screen.getByRole('switch')));
    await advance(0);
    expect(host.callsOf('set_windowed')[0]?.args).toEqual({ gameId: 'g1', windowed: false });
    expect(host.count('get_state')).toBe(2);
    const control = screen.getByRole('switch') as HTMLButtonElement;
    expect([control.disabled, control.getAttribute('aria-checked'), control.textContent]).toEqual([true, 'true', 'pending']);
    await act(async () => refresh.resolve(state({ games: [game({ windowed: false })] })));
    await advance(0);
    expect([control.disabled, control.getAttribute('aria-checked'), control.textContent]).toEqual([false, 'false', 'success']);
  });

  it('is never retried, and a failure is kept in its state', async () => {
    host.reply('get_state', state()).fail('set_windowed', 'config store error: denied');
    renderWithCache(<WindowedSwitch />);
    await advance(0);
    act(() => fireEvent.click(screen.getByRole('switch')));
    await advance(5000);
    expect(host.count('set_windowed')).toBe(1);
    expect(host.count('get_state')).toBe(1);
    expect(screen.getByRole('switch').textContent).toBe('error');
  });

  it('waits while offline and goes on at "online"', async () => {
    host.reply('get_state', state()).reply('set_windowed', null);
    renderWithCache(<WindowedSwitch />);
    await advance(0);
    await setNetwork(false);
    act(() => fireEvent.click(screen.getByRole('switch')));
    await advance(1000);
    expect(host.count('set_windowed')).toBe(0);
    await setNetwork(true);
    await advance(0);
    expect(host.count('set_windowed')).toBe(1);
  });
});
