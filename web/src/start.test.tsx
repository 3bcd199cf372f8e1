import { act, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { installFakeHost } from './testing/fakeHost';
import { start } from './start';

describe('start', () => {
  let unmount: (() => void) | undefined;
  afterEach(() => {
    act(() => unmount?.());
    unmount = undefined;
    document.body.innerHTML = '';
  });

  it('stops with "#app not found" when the document has no app element', () => {
    document.body.innerHTML = '<div id="other"></div>';
    expect(() => start()).toThrow('#app not found');
    expect(document.body.innerHTML).toBe('<div id="other"></div>');
  });

  it('shows a notice instead of the frame outside the desktop host', () => {
    document.body.innerHTML = '<div id="app"></div>';
    act(() => {
      const root = start();
      unmount = () => root.unmount();
    });
    expect(screen.getByText(/solo dentro del launcher/)).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Jugar/ })).toBeNull();
  });

  it('shows the frame with the Play tab active inside the host', () => {
    installFakeHost().reply('plugin:updater|check', null).reply('get_state', { games: [] });
    document.body.innerHTML = '<div id="app"></div>';
    act(() => {
      const root = start();
      unmount = () => root.unmount();
    });
    expect(screen.getByRole('button', { name: 'Jugar' }).getAttribute('aria-current')).toBe('page');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Vexmoor Launcher');
  });
});
