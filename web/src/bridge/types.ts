// Records the page reads from the back end and the self-updater. Only the fields the page reads
// are typed precisely; the rest pass through untouched.

export interface AppInfo {
  version: string;
}

export interface Game {
  id: string;
  location: string;
  instances: number;
  override_bh_cfg: boolean;
  flags: string[];
  hd_version: string;
  maphack_version: string;
  windowed: boolean;
  maphack: boolean;
}

export interface StateSnapshot {
  games: Game[];
  launch_delay_ms: number;
  auto_patch: boolean;
  config_dir: string;
}

export interface RealmConfig {
  realm_ip: string;
  realm_port: number;
  /** Channel name → manifest address, in ascending channel order. */
  manifests: Record<string, string>;
  launcher_version?: string | null;
  launcher_download_url?: string | null;
}

export interface LaunchedInstance {
  pid: number;
}

export interface KillReport {
  terminated: number;
  closed_gracefully: number;
  remaining: number;
}

export type PatchPhase = 'diff' | 'download' | 'verify' | 'delete' | 'done';

/** One message of a patch run's progress channel. */
export interface PatchProgress {
  channel: string | null;
  /** One of `PatchPhase`; anything else is shown without a label. */
  phase: string;
  file: string | null;
  bytes_done: number;
  bytes_total: number;
  to_download: number;
  to_delete: number;
  /** A fraction, normally 0 to 1; above 1 when a download outgrew its declared size. */
  percent: number;
}

/** A newer launcher reported by the self-updater. No update is `null`. */
export interface LauncherUpdate {
  version: string;
  date: string | null;
  body: string | null;
  /** The updater's handle of this update, for download and install. */
  rid: number;
}

export type UpdateDownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished'; data?: unknown };

export interface UpdateDownloadProgress {
  contentLength: number | null;
  downloaded: number;
}
