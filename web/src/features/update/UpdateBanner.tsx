import { useEffect, useRef, useState } from 'react';

import { relaunch } from '../../bridge/services';
import type { LauncherUpdate, UpdateDownloadProgress } from '../../bridge/types';
import { DownloadIcon, RefreshIcon, Spinner, WarningIcon } from '../../components/icons';
import { Button, Progress } from '../../components/ui';
import { failureText, format_bytes, roundHalfUp } from '../../lib/format';
import { useInstallUpdate, useLauncherUpdate } from '../../queries';

const start_progress: UpdateDownloadProgress = { contentLength: null, downloaded: 0 };

/**
 * A newer launcher: the notice with "Actualizar", the overlay while it downloads and installs, then
 * "Reiniciar". Mounted by the frame for the whole page, so its state survives tab switches.
 */
export function UpdateBanner() {
  const check = useLauncherUpdate();
  const install = useInstallUpdate();
  const [progress, setProgress] = useState<UpdateDownloadProgress | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const update = check.data ?? null;

  const installing = install.isPending && install.variables ? install.variables.update : null;
  // The overlay stays over a running install even if a check fails meanwhile.
  const overlay = installing && <InstallOverlay update={installing} progress={progress ?? start_progress} />;
  if (!update || check.isError) return overlay || null;

  const startInstall = () => {
    setFailure(null);
    setProgress(start_progress);
    install.mutate(
      { update, onProgress: setProgress },
      { onError: (error) => setFailure(failureText(error)) },
    );
  };

  // The box stays mounted under the overlay, so the focus comes back to its button afterwards.
  return (
    <>
      {overlay}
      <div data-slot="update-banner" className="mb-6 border border-gold-deep bg-stone p-4">
        <div className="flex flex-wrap items-center gap-3">
          <WarningIcon aria-hidden="true" className="size-5 shrink-0 text-gold" />
          <div className="min-w-0 flex-1">
            <p className="text-sm font-medium">
              Nueva versión del launcher disponible: <span className="text-gold">v{update.version}</span>
            </p>
            {update.body ? <p className="mt-1 text-xs break-words text-muted">{update.body}</p> : null}
          </div>
          {install.isSuccess ? (
            <Button onClick={relaunch}>
              <RefreshIcon aria-hidden="true" />
              Reiniciar
            </Button>
          ) : (
            <Button onClick={startInstall}>
              <DownloadIcon aria-hidden="true" />
              Actualizar
            </Button>
          )}
        </div>
        {failure !== null && <p className="mt-2 text-xs break-words text-error-text">{failure}</p>}
      </div>
    </>
  );
}

function InstallOverlay({ update, progress }: { update: LauncherUpdate; progress: UpdateDownloadProgress }) {
  const overlay = useFocusTrap();
  const length = progress.contentLength ?? 0;
  const percent = length > 0 ? Math.min(100, (progress.downloaded / length) * 100) : 0;
  return (
    <div
      ref={overlay}
      role="dialog"
      aria-modal="true"
      aria-labelledby="update-overlay-title"
      tabIndex={-1}
      data-slot="update-overlay"
      className="fixed inset-0 z-50 flex items-center justify-center bg-stone/95 p-8 outline-none"
    >
      <div className="flex w-full max-w-md flex-col gap-5">
        <div className="flex items-center gap-3">
          <Spinner className="size-6 shrink-0 text-gold" />
          <div>
            <p id="update-overlay-title" className="text-sm font-medium">
              Actualizando el launcher…
            </p>
            <p className="text-xs text-muted">v{update.version}</p>
          </div>
        </div>
        {length > 0 ? (
          <div className="flex flex-col gap-2">
            <Progress value={percent} className="h-2" />
            <p className="text-xs text-muted">
              {format_bytes(progress.downloaded)} de {format_bytes(length)} ({roundHalfUp(percent)}%)
            </p>
          </div>
        ) : (
          <p className="text-xs text-muted">Descargando…</p>
        )}
        <p className="text-xs text-muted">La ventana se cerrará para aplicar la actualización y volverá a abrirse sola.</p>
      </div>
    </div>
  );
}

/** Takes the keyboard focus into the overlay and keeps it there while it is shown. */
function useFocusTrap() {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const overlay = ref.current;
    if (!overlay) return;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    overlay.focus();
    const keepFocus = (event: FocusEvent) => {
      if (event.target instanceof Node && !overlay.contains(event.target)) overlay.focus();
    };
    const holdTab = (event: KeyboardEvent) => {
      if (event.key === 'Tab') event.preventDefault();
    };
    document.addEventListener('focusin', keepFocus);
    document.addEventListener('keydown', holdTab);
    return () => {
      document.removeEventListener('focusin', keepFocus);
      document.removeEventListener('keydown', holdTab);
      if (previous?.isConnected) previous.focus();
    };
  }, []);
  return ref;
}
