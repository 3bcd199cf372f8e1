import { notifyManager } from '@tanstack/react-query';
import { cleanup } from '@testing-library/react';
import { afterEach, vi } from 'vitest';

import { removeFakeHost } from './fakeHost';
import { resetManagers } from './render';

// Under fake timers a 0 ms timer set while time advances lands 1 ms later; microtasks keep the
// cache's render notifications at the moment they happen.
notifyManager.setScheduler(queueMicrotask);

afterEach(() => {
  cleanup();
  removeFakeHost();
  resetManagers();
  vi.useRealTimers();
});
