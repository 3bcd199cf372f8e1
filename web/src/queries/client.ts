import { QueryClient } from '@tanstack/react-query';

/**
 * The page's one reply cache. Defaults: one retry 1000 ms later, no refetch on window focus, fetches
 * and actions wait while the web view is offline and stale entries refetch on "online", unused
 * entries dropped after 300000 ms, equal replies keep the held value (structural sharing).
 * Entries override freshness, retries and intervals in ./entries.ts.
 *
 * TanStack Query's focus manager reacts to "visibilitychange" only (never to window focus), and its
 * online manager starts online and follows the window's "online"/"offline" events.
 */
export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        retry: 1,
        retryDelay: 1000,
        refetchOnWindowFocus: false,
        refetchOnReconnect: true,
        gcTime: 300000,
        networkMode: 'online',
        structuralSharing: true,
      },
      mutations: {
        retry: false,
        networkMode: 'online',
      },
    },
  });
}
