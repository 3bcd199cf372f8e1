// Actions: commands that change something. Never retried; each hook call keeps its own state
// (idle, pending = running, success with the reply, error with the failure), and starting it again
// clears the previous outcome. An action that changes what `state` (or `launcher-update`) holds
// stays pending until the refetch of that entry has ended, so a control disabled while its action
// runs stays disabled until the new reply is in.
import { useMutation, useQueryClient, type QueryKey } from '@tanstack/react-query';

import { commands } from '../bridge/commands';
import { downloadAndInstall } from '../bridge/services';
import type { LauncherUpdate, PatchProgress, UpdateDownloadProgress } from '../bridge/types';
import { keys } from './entries';

function useAction<TVars, TData>(run: (vars: TVars) => Promise<TData>, refresh?: (vars: TVars) => QueryKey) {
  const client = useQueryClient();
  return useMutation<TData, unknown, TVars>({
    mutationFn: run,
    retry: false,
    // Returning the refetch keeps the action pending until it has ended.
    onSuccess: refresh ? (_data, vars) => client.invalidateQueries({ queryKey: refresh(vars), exact: true }) : undefined,
  });
}

const refreshState = () => keys.state();

export const useAddGame = () => useAction((location: string) => commands.add_game(location), refreshState);
export const useDeleteGame = () => useAction((id: string) => commands.delete_game(id), refreshState);
export const useSetAutoPatch = () =>
  useAction((autoPatch: boolean) => commands.set_auto_patch(autoPatch), refreshState);
export const useSetWindowed = () =>
  useAction((v: { gameId: string; windowed: boolean }) => commands.set_windowed(v.gameId, v.windowed), refreshState);
export const useSetMaphack = () =>
  useAction((v: { gameId: string; maphack: boolean }) => commands.set_maphack(v.gameId, v.maphack), refreshState);

export const useOpenFolder = () => useAction((location: string) => commands.open_folder(location));
export const useKillGameInstances = () => useAction(() => commands.kill_game_instances());
export const useKillGameInstancesElevated = () => useAction(() => commands.kill_game_instances_elevated());
export const useApplyDep = () => useAction((exePath: string) => commands.apply_dep(exePath));
export const useValidateInstallLocation = () =>
  useAction((location: string) => commands.validate_install_location(location));
export const useLaunch = () =>
  useAction((v: { gameId: string; realmIp: string }) => commands.launch(v.gameId, v.realmIp));
export const useLaunchSafe = () =>
  useAction((v: { gameId: string; realmIp: string }) => commands.launch_safe(v.gameId, v.realmIp));

export interface PatchRun {
  channelUrls: readonly string[];
  installRoot: string;
  onProgress: (progress: PatchProgress) => void;
}

/**
 * `patch_install`. With `recheck`, a successful run fetches `needs-patch` for the same URLs and
 * folder again at once (whatever its age) and stays pending until that fetch has ended.
 */
export const usePatchInstall = ({ recheck = false }: { recheck?: boolean } = {}) =>
  useAction(
    (run: PatchRun) => commands.patch_install([...run.channelUrls], run.installRoot, run.onProgress),
    recheck ? (run) => keys.needsPatch(run.channelUrls, run.installRoot) : undefined,
  );

export interface UpdateInstall {
  update: LauncherUpdate;
  onProgress: (progress: UpdateDownloadProgress) => void;
}

/** Downloads and installs a launcher update, then refetches `launcher-update` before it succeeds. */
export const useInstallUpdate = () =>
  useAction((run: UpdateInstall) => downloadAndInstall(run.update, run.onProgress), () => keys.launcherUpdate());
