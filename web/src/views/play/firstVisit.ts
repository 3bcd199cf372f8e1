import { useEffect, useState } from 'react';

import { account_notice_key } from '../../config';

/**
 * Whether this mount shows the first-visit account wording: read once at mount (storage that
 * cannot be read counts as a first visit), then the flag is written (a failed write is ignored).
 */
export function useFirstVisit(): boolean {
  const [firstVisit] = useState(readFirstVisit);
  useEffect(() => {
    try {
      window.localStorage.setItem(account_notice_key, '1');
    } catch {
      // Next mount shows the first-visit wording again; nothing else depends on it.
    }
  }, []);
  return firstVisit;
}

function readFirstVisit(): boolean {
  try {
    return window.localStorage.getItem(account_notice_key) === null;
  } catch {
    return true;
  }
}
