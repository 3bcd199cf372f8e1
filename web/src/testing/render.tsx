// Rendering with a fresh reply cache and driving time, visibility and the network in tests.
import { focusManager, onlineManager, QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import { act, render, type RenderResult } from '@testing-library/react';
import type { ReactElement, ReactNode } from 'react';
import { vi } from 'vitest';

import { createQueryClient } from '../queries/client';

export function renderWithCache(ui: ReactElement, client: QueryClient = createQueryClient()): RenderResult & { client: QueryClient } {
  const result = render(<QueryClientProvider client={client}>{ui}</QueryClientProvider>);
  return {
    ...result,
    client,
    rerender: (next: ReactNode) => result.rerender(<QueryClientProvider client={client}>{next}</QueryClientProvider>),
  };
}

/** Moves fake time forward, letting replies, retries and renders run. */
export async function advance(ms = 0): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

export async function setVisibility(state: 'visible' | 'hidden'): Promise<void> {
  Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
  Object.defineProperty(document, 'hidden', { value: state === 'hidden', configurable: true });
  await act(async () => {
    document.dispatchEvent(new Event('visibilitychange', { bubbles: true }));
  });
}

export async function setNetwork(online: boolean): Promise<void> {
  await act(async () => {
    window.dispatchEvent(new Event(online ? 'online' : 'offline'));
  });
}

/** Restores what a test may have changed in the page-wide managers. */
export function resetManagers(): void {
  onlineManager.setOnline(true);
  focusManager.setFocused(undefined);
  Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
  Object.defineProperty(document, 'hidden', { value: false, configurable: true });
}
