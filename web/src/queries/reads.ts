// Hooks through which views read the reply cache (options in ./entries.ts).
import { useQuery, type UseQueryResult } from '@tanstack/react-query';

import type { Game, RealmConfig, StateSnapshot } from '../bridge/types';
import { entries } from './entries';

export const useAppInfo = () => useQuery(entries.appInfo());
export const useAppState = () => useQuery(entries.state());
export const useRealmConfig = () => useQuery(entries.realmConfig());
export const useDefaultInstallPath = () => useQuery(entries.defaultInstallPath());
export const useLauncherUpdate = () => useQuery(entries.launcherUpdate());

/** Read only while both are non-empty. */
export const useNeedsPatch = (channelUrls: readonly string[], installRoot: string) =>
  useQuery(entries.needsPatch(channelUrls, installRoot));

/** Read only while the address is known and the port is not 0; every 10000 ms while visible. */
export const useRealmPing = (realmIp: string, realmPort: number) => useQuery(entries.realmPing(realmIp, realmPort));

/** Read only while no game is known (also while `state` has no reply yet). */
export function useDetectedInstalls() {
  const state = useAppState();
  return useQuery(entries.detectedInstalls(firstGame(state.data) === null));
}

/** The game the page works with: the first of `games` as listed; the others are ignored. */
export function firstGame(state: StateSnapshot | undefined): Game | null {
  return state?.games[0] ?? null;
}

const noUrls: readonly string[] = Object.freeze([]);
const urlsOf = new WeakMap<RealmConfig, readonly string[]>();

/**
 * The manifest addresses in ascending channel order. The same array comes back for the same held
 * reply, so it can serve as a key part and a hook dependency.
 */
export function channelUrls(config: RealmConfig | undefined): readonly string[] {
  if (!config) return noUrls;
  let urls = urlsOf.get(config);
  if (!urls) {
    // Sorted again: JavaScript objects list integer-like keys first, whatever the reply's order.
    urls = Object.freeze(
      Object.entries(config.manifests)
        .sort(([a], [b]) => compareCodePoints(a, b))
        .map(([, url]) => url),
    );
    urlsOf.set(config, urls);
  }
  return urls;
}

function compareCodePoints(a: string, b: string): number {
  const x = Array.from(a, (c) => c.codePointAt(0) ?? 0);
  const y = Array.from(b, (c) => c.codePointAt(0) ?? 0);
  for (let i = 0; i < Math.min(x.length, y.length); i++) {
    if (x[i] !== y[i]) return (x[i] ?? 0) - (y[i] ?? 0);
  }
  return x.length - y.length;
}

export type EntryStatus = 'idle' | 'loading' | 'failed' | 'succeeded';

/**
 * An entry as views branch on it: loading while no reply is held and a fetch is in flight or
 * waiting to go online; failed when the latest fetch failed (an older reply may still be held);
 * succeeded when a reply is held and the latest fetch did not fail; idle when it is not read.
 */
export function entryStatus(query: Pick<UseQueryResult, 'status' | 'fetchStatus'>): EntryStatus {
  if (query.status === 'error') return 'failed';
  if (query.status === 'success') return 'succeeded';
  return query.fetchStatus === 'idle' ? 'idle' : 'loading';
}
