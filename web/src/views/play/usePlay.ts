// What the Play view reads and holds from its mount to its unmount: the game and realm entries,
// the installation check, its own patch run and launch, the progress record and the failure line.
import { useIsMutating } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';

import type { PatchProgress } from '../../bridge/types';
import { failureText } from '../../lib/format';
import {
  channelUrls,
  entryStatus,
  firstGame,
  useAppState,
  useLaunch,
  useNeedsPatch,
  usePatchInstall,
  useRealmConfig,
  type EntryStatus,
  type PatchRun,
} from '../../queries';
import { useRealmStatus, type RealmStatus } from './realm';

export function usePlay() {
  const state = useAppState();
  const config = useRealmConfig();
  const realm: RealmStatus = useRealmStatus(config);
  const game = firstGame(state.data);
  const autoPatch = state.data?.auto_patch === true;
  const urls = channelUrls(config.data);
  const installRoot = game?.location ?? '';
  const needs = useNeedsPatch(urls, installRoot);
  const check: EntryStatus = entryStatus(needs);
  const needsUpdate = needs.data === true;

  const patch = usePatchInstall({ recheck: true });
  const launch = useLaunch();
  const [progress, setProgress] = useState<PatchProgress | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const autoPatchMark = useRef(false);

  // A run on this folder that this mount did not start (an earlier mount's, or the Settings
  // view's) may still be going on; a second one at the same time would write the same files.
  const otherRuns = useIsMutating({
    predicate: (mutation) => {
      const run = mutation.state.variables as Partial<PatchRun> | undefined;
      return run?.installRoot === installRoot && run.onProgress !== undefined && run.onProgress !== setProgress;
    },
  });

  // The patch run and the launch exclude each other; neither starts beside that other run.
  const busy = patch.isPending || launch.isPending || otherRuns > 0;

  const startPatch = () => {
    if (!game) return;
    setProgress(null);
    patch.mutate(
      { channelUrls: urls, installRoot: game.location, onProgress: setProgress },
      { onError: (error) => setFailure(failureText(error)) },
    );
  };

  const press = () => {
    if (!game || !config.data || busy) return;
    setFailure(null);
    if (needsUpdate) {
      startPatch();
      return;
    }
    launch.mutate(
      { gameId: game.id, realmIp: config.data.realm_ip },
      { onError: (error) => setFailure(failureText(error)) },
    );
  };

  // One automatic run per true check: the mark stays after a failed run and clears only once the
  // check is no longer true, so a failing install is not retried in a loop.
  useEffect(() => {
    if (!needsUpdate) {
      autoPatchMark.current = false;
      return;
    }
    if (autoPatchMark.current || !game || !config.data || !autoPatch || busy) return;
    autoPatchMark.current = true;
    startPatch(); // reads only what the dependencies name
  }, [game, urls, needsUpdate, check, patch.status, config.data, autoPatch, launch.status, otherRuns]);

  return {
    game,
    config,
    realm,
    check,
    needsUpdate,
    patching: patch.isPending,
    launching: launch.isPending,
    launched: launch.isSuccess ? launch.data.length : null,
    progress,
    failure,
    canPress: !busy && check !== 'loading' && check !== 'failed',
    press,
  };
}

export type Play = ReturnType<typeof usePlay>;
