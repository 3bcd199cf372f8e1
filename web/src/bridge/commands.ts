// One typed wrapper per back-end command the page calls (20 of the 21; never `set_launch_delay`).
// Argument keys are camelCase as the bridge expects; a rejection carries the command's error text.
// Views reach these only through the reply cache (src/queries).
import { orderedChannel } from './channel';
import { invoke } from './host';
import type { AppInfo, Game, KillReport, LaunchedInstance, PatchProgress, RealmConfig, StateSnapshot } from './types';

export const commands = {
  app_info: () => invoke<AppInfo>('app_info'),
  get_state: () => invoke<StateSnapshot>('get_state'),
  add_game: (location: string) => invoke<Game>('add_game', { location }),
  delete_game: (id: string) => invoke<null>('delete_game', { id }),
  set_auto_patch: (autoPatch: boolean) => invoke<null>('set_auto_patch', { autoPatch }),
  set_windowed: (gameId: string, windowed: boolean) => invoke<null>('set_windowed', { gameId, windowed }),
  set_maphack: (gameId: string, maphack: boolean) => invoke<null>('set_maphack', { gameId, maphack }),
  open_folder: (location: string) => invoke<null>('open_folder', { location }),
  kill_game_instances: () => invoke<KillReport>('kill_game_instances'),
  kill_game_instances_elevated: () => invoke<null>('kill_game_instances_elevated'),
  get_realm_config: () => invoke<RealmConfig>('get_realm_config'),
  needs_patch: (channelUrls: string[], installRoot: string) =>
    invoke<boolean>('needs_patch', { channelUrls, installRoot }),
  /** Progress messages reach `onProgress` in order while the install runs. */
  patch_install: (channelUrls: string[], installRoot: string, onProgress: (progress: PatchProgress) => void) => {
    const { channel } = orderedChannel(onProgress);
    return invoke<null>('patch_install', { channelUrls, installRoot, onEvent: channel });
  },
  launch: (gameId: string, realmIp: string) => invoke<LaunchedInstance[]>('launch', { gameId, realmIp }),
  launch_safe: (gameId: string, realmIp: string) => invoke<LaunchedInstance[]>('launch_safe', { gameId, realmIp }),
  ping_realm: (realmIp: string, realmPort: number) => invoke<number | null>('ping_realm', { realmIp, realmPort }),
  apply_dep: (exePath: string) => invoke<null>('apply_dep', { exePath }),
  default_install_path: () => invoke<string>('default_install_path'),
  detect_installs: () => invoke<string[]>('detect_installs'),
  /** Rejects with the reason the folder cannot be used. */
  validate_install_location: (location: string) => invoke<null>('validate_install_location', { location }),
} as const;

export type Commands = typeof commands;
