// Whether the realm answers, as the Play view shows it, and the short "back online" notice.
import type { UseQueryResult } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';

import type { RealmConfig } from '../../bridge/types';
import { entryStatus, useRealmPing } from '../../queries';

export const BACK_ONLINE_MS = 6000;

export interface RealmStatus {
  /** Only a held ping reply of null makes the realm offline; loading counts as online. */
  online: boolean;
  /** The held ping reply when it is a number. */
  pingMs: number | null;
}

/** Reads `realm-ping` for the configured address (not read while it is unknown or the port is 0). */
export function useRealmStatus(config: UseQueryResult<RealmConfig>): RealmStatus {
  const ping = useRealmPing(config.data?.realm_ip ?? '', config.data?.realm_port ?? 0);
  const online = entryStatus(config) === 'loading' || entryStatus(ping) === 'loading' || ping.data !== null;
  return { online, pingMs: typeof ping.data === 'number' ? ping.data : null };
}

/**
 * True for 6000 ms after `online` turns from false to true. The value at mount is only recorded;
 * any change while the notice shows ends it at once.
 */
export function useBackOnline(online: boolean): boolean {
  const [shown, setShown] = useState(false);
  const last = useRef<boolean | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    const before = last.current;
    last.current = online;
    if (before === null || before === online) return;
    if (timer.current !== null) {
      clearTimeout(timer.current);
      timer.current = null;
      setShown(false);
    }
    if (online) {
      setShown(true);
      timer.current = setTimeout(() => {
        timer.current = null;
        setShown(false);
      }, BACK_ONLINE_MS);
    }
  }, [online]);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  // Hidden in the same render in which the realm goes offline again, not one render later.
  return shown && online;
}
