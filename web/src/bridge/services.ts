// The host services the page uses, through "plugin:{service}|{call}" on the command bridge.
import { orderedChannel } from './channel';
import { invoke } from './host';
import type { LauncherUpdate, UpdateDownloadEvent, UpdateDownloadProgress } from './types';

interface UpdateCheckReply {
  version: string;
  date?: string | null;
  body?: string | null;
  rid: number;
}

/** The chosen folder, or null when the picker was cancelled. */
export function pickFolder(title: string, defaultPath?: string): Promise<string | null> {
  const args: Record<string, unknown> = { directory: true, title };
  if (defaultPath) args.defaultPath = defaultPath;
  return invoke<string | null>('plugin:dialog|open', args);
}

/** Opens `url` in the system browser; a failure is ignored. */
export async function openInBrowser(url: string): Promise<void> {
  try {
    await invoke('plugin:opener|open_url', { url });
  } catch {
    // Nothing to show: the link simply does not open.
  }
}

/** Rejects when the clipboard could not be written. */
export async function writeClipboard(text: string): Promise<void> {
  await invoke('plugin:clipboard-manager|write_text', { text });
}

/** Restarts the application; nothing is waited for. */
export function relaunch(): void {
  invoke('plugin:process|restart', {}).catch(() => {});
}

/** The newer launcher the self-updater reports, or null when there is none. */
export async function checkUpdate(): Promise<LauncherUpdate | null> {
  const reply = await invoke<UpdateCheckReply | null>('plugin:updater|check', {});
  if (!reply) return null;
  return { version: reply.version, date: reply.date ?? null, body: reply.body ?? null, rid: reply.rid };
}

/**
 * Downloads and installs `update`, publishing the download's progress after every event: "Started"
 * sets the announced length (null when it has none), "Progress" adds its piece to `downloaded`.
 */
export function downloadAndInstall(
  update: LauncherUpdate,
  onProgress: (progress: UpdateDownloadProgress) => void,
): Promise<void> {
  let progress: UpdateDownloadProgress = { contentLength: null, downloaded: 0 };
  const { channel } = orderedChannel<UpdateDownloadEvent>((message) => {
    progress = nextProgress(progress, message);
    onProgress(progress);
  });
  return invoke<null>('plugin:updater|download_and_install', { rid: update.rid, onEvent: channel }).then(() => {});
}

export function nextProgress(progress: UpdateDownloadProgress, message: UpdateDownloadEvent): UpdateDownloadProgress {
  switch (message.event) {
    case 'Started':
      return { ...progress, contentLength: message.data?.contentLength ?? null };
    case 'Progress':
      return { ...progress, downloaded: progress.downloaded + (message.data?.chunkLength ?? 0) };
    default:
      return { ...progress };
  }
}
