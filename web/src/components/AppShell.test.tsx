import { act, fireEvent, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { advance, renderWithCache } from '../testing/render';
import { AppShell } from './AppShell';

// The frame is tested with stand-ins for the views, which have tests of their own.
vi.mock('../views/PlayView', () => ({ PlayView: () => <div data-view="play" /> }));
vi.mock('../views/SettingsView', () => ({ SettingsView: () => <div data-view="settings" /> }));

let host: FakeHost;
beforeEach(() => {
  vi.useFakeTimers();
  host = installFakeHost().reply('plugin:updater|check', null).reply('plugin:opener|open_url', null);
});

describe('AppShell', () => {
  it('shows one view at a time, Play first, and switches with the tabs', async () => {
    const { container } = renderWithCache(<AppShell />);
    await advance(0);
    const view = () => Array.from(container.querySelectorAll('[data-view]'), (e) => e.getAttribute('data-view'));
    expect(view()).toEqual(['play']);
    act(() => fireEvent.click(screen.getByRole('button', { name: 'Ajustes' })));
    expect(view()).toEqual(['settings']);
    expect(screen.getByRole('button', { name: 'Ajustes' }).getAttribute('aria-current')).toBe('page');
    expect(screen.getByRole('button', { name: 'Jugar' }).getAttribute('aria-current')).toBeNull();
  });

  it('opens the community site from the footer in the system browser', async () => {
    renderWithCache(<AppShell />);
    await advance(0);
    expect(screen.getByText('Vexmoor — hecho por la comunidad, sin anuncios, sin telemetría')).toBeTruthy();
    act(() => fireEvent.click(screen.getByRole('button', { name: 'vexmoor.net' })));
    await advance(0);
    expect(host.callsOf('plugin:opener|open_url')).toEqual([{ cmd: 'plugin:opener|open_url', args: { url: 'https://vexmoor.net' } }]);
    expect(screen.getByText('Diablo II · 1.14d')).toBeTruthy();
  });
});
