// The reply-cache entries: key factories and options, one place for freshness, retries and
// intervals. A key is its name followed by its arguments; keys equal in value share one entry.
import { queryOptions } from '@tanstack/react-query';

import { commands } from '../bridge/commands';
import { checkUpdate } from '../bridge/services';

export const keys = {
  appInfo: () => ['app-info'] as const,
  state: () => ['state'] as const,
  realmConfig: () => ['realm-config'] as const,
  needsPatch: (channelUrls: readonly string[], installRoot: string) => ['needs-patch', channelUrls, installRoot] as const,
  realmPing: (realmIp: string, realmPort: number) => ['realm-ping', realmIp, realmPort] as const,
  defaultInstallPath: () => ['default-install-path'] as const,
  detectedInstalls: () => ['detected-installs'] as const,
  launcherUpdate: () => ['launcher-update'] as const,
};

export const UPDATE_CHECK_MS = 300000;
export const PING_MS = 10000;

export const entries = {
  appInfo: () =>
    queryOptions({ queryKey: keys.appInfo(), queryFn: commands.app_info, staleTime: Infinity, retry: 1 }),
  state: () => queryOptions({ queryKey: keys.state(), queryFn: commands.get_state, staleTime: 5000, retry: 1 }),
  realmConfig: () =>
    queryOptions({ queryKey: keys.realmConfig(), queryFn: commands.get_realm_config, staleTime: 60000, retry: false }),
  needsPatch: (channelUrls: readonly string[], installRoot: string) =>
    queryOptions({
      queryKey: keys.needsPatch(channelUrls, installRoot),
      queryFn: () => commands.needs_patch([...channelUrls], installRoot),
      staleTime: 30000,
      retry: false,
      enabled: channelUrls.length > 0 && installRoot !== '',
    }),
  realmPing: (realmIp: string, realmPort: number) =>
    queryOptions({
      queryKey: keys.realmPing(realmIp, realmPort),
      queryFn: () => commands.ping_realm(realmIp, realmPort),
      staleTime: 0,
      retry: false,
      refetchInterval: PING_MS,
      refetchIntervalInBackground: false,
      enabled: realmIp !== '' && realmPort !== 0,
    }),
  defaultInstallPath: () =>
    queryOptions({
      queryKey: keys.defaultInstallPath(),
      queryFn: commands.default_install_path,
      staleTime: Infinity,
      retry: 1,
    }),
  detectedInstalls: (enabled: boolean) =>
    queryOptions({
      queryKey: keys.detectedInstalls(),
      queryFn: commands.detect_installs,
      staleTime: Infinity,
      retry: false,
      enabled,
    }),
  launcherUpdate: () =>
    queryOptions({
      queryKey: keys.launcherUpdate(),
      queryFn: checkUpdate,
      staleTime: UPDATE_CHECK_MS,
      retry: false,
      refetchInterval: UPDATE_CHECK_MS,
      refetchIntervalInBackground: true,
      // The only entry refetched when the page becomes visible again (when stale).
      refetchOnWindowFocus: true,
    }),
};
