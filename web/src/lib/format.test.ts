import { describe, expect, it } from 'vitest';

import { failureText, format_bytes, roundHalfUp } from './format';

describe('format_bytes', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '2 KB'],
    [1048575, '1024 KB'],
    [1048576, '1.0 MB'],
    [1.5 * 1048576, '1.5 MB'],
    [5 * 1048576, '5.0 MB'],
    [1048576 + 52429, '1.1 MB'], // 1.05000019 MB rounds up
    [3 * 1024 ** 3, '3072.0 MB'], // game archives pass 2 GiB
  ])('%d bytes read %s', (bytes, text) => {
    expect(format_bytes(bytes)).toBe(text);
  });
});

describe('roundHalfUp', () => {
  it.each([
    [45.67, 46],
    [12.5, 13],
    [0.285 * 100, 29], // 28.499999999999996 in floating point
    [120, 120],
    [0, 0],
  ])('%d gives %d', (x, whole) => expect(roundHalfUp(x)).toBe(whole));
});

describe('failureText', () => {
  it.each([
    ['patch error: hash mismatch', 'patch error: hash mismatch'],
    [new Error('network down'), 'network down'],
    [42, '42'],
    [null, 'null'],
  ])('%o shows as %s', (failure, text) => expect(failureText(failure)).toBe(text));
});
