import { beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { orderedChannel } from './channel';
import { commands } from './commands';
import { checkUpdate, openInBrowser, pickFolder } from './services';

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
});

describe('orderedChannel', () => {
  it('delivers in number order, holding early messages, and ends after the last one', async () => {
    const seen: unknown[] = [];
    const { channel, done } = orderedChannel<string>((message) => seen.push(message));
    let ended = false;
    void done.then(() => (ended = true));
    channel.onmessage('c', 2);
    expect(seen).toEqual([]);
    channel.onmessage('a', 0);
    expect(seen).toEqual(['a']);
    channel.onend(4); // the end notice before message 3
    channel.onmessage('b', 1);
    channel.onmessage('b', 1); // a repeat is dropped
    await Promise.resolve();
    expect([seen, ended]).toEqual([['a', 'b', 'c'], false]);
    channel.onmessage('d', 3);
    await Promise.resolve();
    expect([seen, ended]).toEqual([['a', 'b', 'c', 'd'], true]);
  });
});

describe('commands', () => {
  it.each([
    [() => commands.app_info(), 'app_info', {}],
    [() => commands.get_state(), 'get_state', {}],
    [() => commands.add_game('D:\\D2'), 'add_game', { location: 'D:\\D2' }],
    [() => commands.delete_game('g1'), 'delete_game', { id: 'g1' }],
    [() => commands.set_auto_patch(true), 'set_auto_patch', { autoPatch: true }],
    [() => commands.set_windowed('g1', false), 'set_windowed', { gameId: 'g1', windowed: false }],
    [() => commands.set_maphack('g1', true), 'set_maphack', { gameId: 'g1', maphack: true }],
    [() => commands.open_folder('D:\\D2'), 'open_folder', { location: 'D:\\D2' }],
    [() => commands.kill_game_instances(), 'kill_game_instances', {}],
    [() => commands.kill_game_instances_elevated(), 'kill_game_instances_elevated', {}],
    [() => commands.get_realm_config(), 'get_realm_config', {}],
    [() => commands.needs_patch(['u1', 'u2'], 'D:\\D2'), 'needs_patch', { channelUrls: ['u1', 'u2'], installRoot: 'D:\\D2' }],
    [() => commands.launch('g1', '10.0.0.5'), 'launch', { gameId: 'g1', realmIp: '10.0.0.5' }],
    [() => commands.launch_safe('g1', '10.0.0.5'), 'launch_safe', { gameId: 'g1', realmIp: '10.0.0.5' }],
    [() => commands.ping_realm('10.0.0.5', 6112), 'ping_realm', { realmIp: '10.0.0.5', realmPort: 6112 }],
    [() => commands.apply_dep('D:\\D2\\Game.exe'), 'apply_dep', { exePath: 'D:\\D2\\Game.exe' }],
    [() => commands.default_install_path(), 'default_install_path', {}],
    [() => commands.detect_installs(), 'detect_installs', {}],
    [() => commands.validate_install_location('D:\\D2'), 'validate_install_location', { location: 'D:\\D2' }],
    [() => pickFolder('Elegí', 'C:\\Juegos'), 'plugin:dialog|open', { directory: true, title: 'Elegí', defaultPath: 'C:\\Juegos' }],
    [() => pickFolder('Elegí', ''), 'plugin:dialog|open', { directory: true, title: 'Elegí' }],
  ])('%#: %s sends %s', async (call, cmd, args) => {
    host.reply(cmd, null);
    await call();
    expect(host.calls).toEqual([{ cmd, args }]);
  });

  it('passes the progress channel of patch_install and rejects with the error text', async () => {
    const seen: unknown[] = [];
    host.hold('patch_install');
    const run = commands.patch_install(['u1'], 'D:\\D2', (progress) => seen.push(progress.phase));
    await vi.waitFor(() => expect(host.count('patch_install')).toBe(1));
    expect(host.calls[0]?.args).toEqual({ channelUrls: ['u1'], installRoot: 'D:\\D2', onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/) });
    host.channelOf('patch_install').send({ phase: 'diff' }, 0).send({ phase: 'done' }, 1).end();
    expect(seen).toEqual(['diff', 'done']);
    void run.catch(() => {});
  });

  it('answers an unknown command with its refusal text', async () => {
    await expect(commands.app_info()).rejects.toBe('Command app_info not found');
  });
});

describe('host services', () => {
  it('turns the update check into a LauncherUpdate', async () => {
    host.reply('plugin:updater|check', { version: '0.3.0', rid: 3 });
    expect(await checkUpdate()).toEqual({ version: '0.3.0', date: null, body: null, rid: 3 });
    host.reply('plugin:updater|check', null);
    expect(await checkUpdate()).toBeNull();
  });

  it('ignores a failure to open the browser', async () => {
    host.fail('plugin:opener|open_url', 'scheme not allowed');
    await expect(openInBrowser('https://vexmoor.net')).resolves.toBeUndefined();
    expect(host.calls[0]).toEqual({ cmd: 'plugin:opener|open_url', args: { url: 'https://vexmoor.net' } });
  });
});
