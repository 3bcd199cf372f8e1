import { cleanup } from '@testing-library/react';
import { afterEach, vi } from 'vitest';

import { removeFakeHost } from './fakeHost';
import { resetManagers } from './render';

afterEach(() => {
  cleanup();
  removeFakeHost();
  resetManagers();
  vi.useRealTimers();
});
