import { act, fireEvent, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeHost, type FakeChannelEnd, type FakeHost } from '../../testing/fakeHost';
import { update } from '../../testing/fixtures';
import { advance, renderWithCache } from '../../testing/render';
import { UpdateBanner } from './UpdateBanner';

const CHECK = 'plugin:updater|check';
const INSTALL = 'plugin:updater|download_and_install';

let host: FakeHost;
beforeEach(() => {
  vi.useFakeTimers();
  host = installFakeHost();
});

async function mount() {
  const result = renderWithCache(<UpdateBanner />);
  await advance(0);
  return result;
}

const button = (name: string) => screen.queryByRole('button', { name });
const overlay = () => screen.queryByRole('dialog');

/** Presses "Actualizar" with the install held; returns the install's channel and its call. */
async function startInstall() {
  const held = host.hold(INSTALL);
  act(() => button('Actualizar')!.focus());
  act(() => fireEvent.click(button('Actualizar')!));
  await advance(0);
  return { held, channel: host.channelOf(INSTALL) };
}

function overlayState() {
  const dialog = overlay();
  return {
    bar: dialog?.querySelector('[role=progressbar]')?.getAttribute('aria-valuenow') ?? null,
    text: dialog?.textContent ?? null,
  };
}

async function send(channel: FakeChannelEnd, ...events: unknown[]) {
  await act(async () => {
    for (const event of events) channel.send(event);
  });
}

describe('UpdateBanner', () => {
  it.each([
    ['no update', () => host.reply(CHECK, null)],
    ['a failed check', () => host.fail(CHECK, 'network unreachable')],
  ])('shows nothing for %s', async (_name, arrange) => {
    arrange();
    const { container } = await mount();
    expect(container.innerHTML).toBe('');
  });

  it('hides an update held before when the latest check failed', async () => {
    host.reply(CHECK, update());
    const { client, container } = await mount();
    expect(container.textContent).toContain('v0.3.0');
    host.fail(CHECK, 'network unreachable');
    await act(() => client.refetchQueries());
    expect(container.innerHTML).toBe('');
  });

  it('shows the version and the notes, or the version line alone without notes', async () => {
    host.reply(CHECK, update({ body: 'Arreglos del parche.' }));
    const { container, client } = await mount();
    expect(container.textContent).toBe('Nueva versión del launcher disponible: v0.3.0Arreglos del parche.Actualizar');
    expect(screen.getByText('v0.3.0').className).toContain('text-gold');
    host.reply(CHECK, { version: '0.3.1', rid: 8 });
    await act(() => client.refetchQueries());
    expect(container.textContent).toBe('Nueva versión del launcher disponible: v0.3.1Actualizar');
  });

  it('shows "Descargando…" and no bar while the length is unknown', async () => {
    host.reply(CHECK, update());
    await mount();
    const { channel } = await startInstall();
    expect(host.callsOf(INSTALL)[0]?.args).toEqual({ rid: 7, onEvent: expect.stringMatching(/^__CHANNEL__:/) });
    expect(overlayState()).toEqual({ bar: null, text: expect.stringContaining('Descargando…') });
    await send(channel, { event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 4096 } });
    expect(overlayState()).toEqual({ bar: null, text: expect.stringContaining('Descargando…') });
    expect(overlayState().text).toContain('Actualizando el launcher…v0.3.0');
    expect(overlayState().text).toContain('La ventana se cerrará para aplicar la actualización y volverá a abrirse sola.');
  });

  it('shows the bar and the amounts once a length is announced, never past 100', async () => {
    host.reply(CHECK, update());
    await mount();
    const { channel } = await startInstall();
    await send(channel, { event: 'Started', data: { contentLength: 10485760 } });
    expect(overlayState()).toEqual({ bar: '0', text: expect.stringContaining('0 B de 10.0 MB (0%)') });
    await send(channel, { event: 'Progress', data: { chunkLength: 5242880 } });
    expect(overlayState()).toEqual({ bar: '50', text: expect.stringContaining('5.0 MB de 10.0 MB (50%)') });
    await send(channel, { event: 'Progress', data: { chunkLength: 6291456 } });
    expect(overlayState()).toEqual({ bar: '100', text: expect.stringContaining('11.0 MB de 10.0 MB (100%)') });
  });

  it('keeps the focus inside the overlay', async () => {
    host.reply(CHECK, update());
    await mount();
    await startInstall();
    expect(document.activeElement).toBe(overlay());
    const outside = document.body.appendChild(document.createElement('button'));
    act(() => outside.focus());
    expect(document.activeElement).toBe(overlay());
    outside.remove();
  });

  it('shows a failure under the banner and starts the next attempt from 0', async () => {
    host.reply(CHECK, update());
    await mount();
    const first = await startInstall();
    await send(first.channel, { event: 'Started', data: { contentLength: 1048576 } }, { event: 'Progress', data: { chunkLength: 524288 } });
    await act(async () => first.held.reject('signature verification failed'));
    await advance(0);
    expect(overlay()).toBeNull();
    expect(document.activeElement).toBe(button('Actualizar'));
    expect(screen.getByText('signature verification failed').className).toContain('text-error-text');
    expect(button('Actualizar')).not.toBeNull();
    expect(host.count(CHECK)).toBe(1);

    const second = await startInstall();
    expect(screen.queryByText('signature verification failed')).toBeNull();
    expect(overlayState().text).toContain('Descargando…');
    await send(second.channel, { event: 'Started', data: { contentLength: 1048576 } });
    expect(overlayState()).toEqual({ bar: '0', text: expect.stringContaining('0 B de 1.0 MB (0%)') });
  });

  it('offers "Reiniciar" only after the refetch that follows the install has ended', async () => {
    host.reply(CHECK, update());
    await mount();
    const { held, channel } = await startInstall();
    const recheck = host.hold(CHECK);
    await send(channel, { event: 'Started', data: { contentLength: 10 } }, { event: 'Progress', data: { chunkLength: 10 } }, { event: 'Finished' });
    channel.end();
    await act(async () => held.resolve(null));
    await advance(0);
    expect(host.count(CHECK)).toBe(2);
    expect(overlay()).not.toBeNull();
    expect(button('Reiniciar')).toBeNull();
    await act(async () => recheck.resolve(update()));
    await advance(0);
    expect(overlay()).toBeNull();
    expect(document.activeElement).toBe(button('Reiniciar'));
    host.reply('plugin:process|restart', null);
    act(() => fireEvent.click(button('Reiniciar')!));
    await advance(0);
    expect(host.callsOf('plugin:process|restart')).toEqual([{ cmd: 'plugin:process|restart', args: {} }]);
  });
});
