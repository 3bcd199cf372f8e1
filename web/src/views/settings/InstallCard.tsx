// "Instalación": the game folder, the install and verify flows and their outcome lines.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';

import type { Game, PatchProgress, StateSnapshot } from '../../bridge/types';
import { pickFolder } from '../../bridge/services';
import { FolderIcon, InfoIcon, ShieldCheckIcon, Spinner } from '../../components/icons';
import { Button, Input, Label } from '../../components/ui';
import { PatchProgressPanel } from '../../features/update/PatchProgressPanel';
import { failureText } from '../../lib/format';
import {
  channelUrls,
  entryStatus,
  useAddGame,
  useDefaultInstallPath,
  useDeleteGame,
  useDetectedInstalls,
  useOpenFolder,
  usePatchInstall,
  useRealmConfig,
  useValidateInstallLocation,
} from '../../queries';
import { SettingsCard } from './parts';
import { pickerStart } from './texts';

const pickerTitle = 'Seleccioná la carpeta del juego (vacía o nueva, lo que prefieras)';

export interface InstallCardProps {
  state: StateSnapshot | undefined;
  game: Game | null;
  /** The card's failure line (shared with the safe launch and the diagnostics). */
  failure: string | null;
  setFailure: (failure: string | null) => void;
}

export function InstallCard({ state, game, failure, setFailure }: InstallCardProps) {
  const realm = useRealmConfig();
  const urls = channelUrls(realm.data);
  const defaultPath = useDefaultInstallPath().data || undefined;
  const detected = useDetectedInstalls();
  const openFolder = useOpenFolder();
  const validate = useValidateInstallLocation();
  const deleteGame = useDeleteGame();
  const addGame = useAddGame();
  const patch = usePatchInstall();

  const field = useFieldText(game, defaultPath);
  const [progress, setProgress] = useState<PatchProgress | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  // Set from the press until the flow ends, through every step (not only the patch step), so a
  // second press cannot start a second flow next to the first.
  const [flow, setFlow] = useState<'install' | 'verify' | null>(null);
  const flowRef = useRef(false);
  const run = useRef(0);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const patching = patch.isPending;
  const canInstall = field.text.trim() !== '' && urls.length > 0 && !patching;

  /** One run's progress handler: messages of an earlier run no longer reach the record. */
  const beginRun = () => {
    const id = ++run.current;
    setSuccess(null);
    setFailure(null);
    setProgress(null);
    return (message: PatchProgress) => {
      if (run.current === id) setProgress(message);
    };
  };

  const guarded = async (kind: 'install' | 'verify', body: () => Promise<string | null>) => {
    if (flowRef.current) return;
    flowRef.current = true;
    setFlow(kind);
    try {
      const done = await body();
      if (done !== null) setSuccess(done);
    } catch (failure) {
      setFailure(failureText(failure));
    } finally {
      flowRef.current = false;
      setFlow(null);
    }
  };

  const install = () => {
    if (!canInstall) return;
    const games = state?.games ?? [];
    const channels = urls;
    void guarded('install', async () => {
      const onProgress = beginRun();
      const location = field.text.trim();
      await validate.mutateAsync(location);
      for (const stored of games) await deleteGame.mutateAsync(stored.id);
      const added = await addGame.mutateAsync(location);
      // The record is replaced either way; the download starts only while someone is watching.
      if (!mounted.current) return null;
      await patch.mutateAsync({ channelUrls: channels, installRoot: added.location, onProgress });
      return 'Instalación lista para jugar.';
    });
  };

  const verify = () => {
    if (!game || !canInstall) return;
    const installRoot = game.location;
    const channels = urls;
    void guarded('verify', async () => {
      const onProgress = beginRun();
      await patch.mutateAsync({ channelUrls: channels, installRoot, onProgress });
      return 'Instalación verificada: los archivos están al día.';
    });
  };

  const browse = async () => {
    const start = pickerStart(field.text, defaultPath);
    try {
      const chosen = await pickFolder(pickerTitle, start || undefined);
      if (typeof chosen === 'string') field.set(chosen);
    } catch {
      // A picker that fails changes nothing, like a cancelled one.
    }
  };

  const busy = flow !== null;
  const installing = patching || flow === 'install';
  const detectedFolders = !game ? (detected.data ?? []) : [];

  return (
    <SettingsCard
      title="Instalación"
      description="La carpeta donde está tu Diablo II 1.14d. Es la fuente real del juego: el launcher instala y parchea ahí, y siempre abre el juego desde esta carpeta."
      className="gap-4"
    >
      {entryStatus(realm) === 'failed' && (
        <p className="text-sm text-error-text">
          No se pudo contactar al realm ({failureText(realm.error)}). Verificá tu conexión e intentá de nuevo.
        </p>
      )}

      <div className="flex flex-col gap-2">
        <Label htmlFor="install-location">Carpeta del juego</Label>
        <div className="flex gap-2">
          <Input
            id="install-location"
            name="install-location"
            className="font-mono"
            spellCheck={false}
            autoComplete="off"
            value={field.text}
            placeholder={defaultPath ?? 'Elegí una carpeta donde puedas escribir'}
            onChange={(event) => field.set(event.target.value)}
          />
          <Button variant="outline" onClick={() => void browse()}>
            Explorar…
          </Button>
          <Button
            variant="outline"
            disabled={!game || openFolder.isPending}
            onClick={() => game && openFolder.mutate(game.location)}
          >
            <FolderIcon aria-hidden="true" />
            Abrir carpeta
          </Button>
        </div>
        {!game && (
          <p className="text-xs text-muted">
            Sugerido: una carpeta normal como el Escritorio. Evitá carpetas protegidas de Windows (Program Files).
          </p>
        )}
        {detectedFolders.length > 0 && (
          <div className="mt-1 flex flex-col gap-1.5">
            <p className="text-xs text-gold">Detectamos una instalación existente:</p>
            {detectedFolders.map((folder) => (
              <Button
                key={folder}
                variant="outline"
                size="sm"
                title={folder}
                className="w-full justify-start! font-mono! font-normal! tracking-normal! normal-case!"
                onClick={() => field.set(folder)}
              >
                <span className="min-w-0 truncate">{folder}</span>
              </Button>
            ))}
          </div>
        )}
      </div>

      <Button size="lg" className="w-full" disabled={!canInstall || busy} onClick={install}>
        {installing ? (
          <>
            <Spinner />
            Instalando…
          </>
        ) : (
          <>
            <ShieldCheckIcon aria-hidden="true" />
            {game ? 'Actualizar instalación' : 'Instalar y parchear'}
          </>
        )}
      </Button>

      {game && (
        <Button variant="outline" className="w-full" disabled={!canInstall || busy} onClick={verify}>
          {patching && <Spinner />}
          Verificar archivos
        </Button>
      )}

      {patching &&
        (progress ? (
          <PatchProgressPanel progress={progress} />
        ) : (
          <p className="flex items-center gap-2 text-xs text-gold">
            <Spinner className="size-3" />
            Comparando archivos con el realm…
          </p>
        ))}

      {success !== null && (
        <p className="flex items-center gap-2 text-sm text-gold">
          <InfoIcon aria-hidden="true" className="size-4 shrink-0" />
          {success}
        </p>
      )}
      {failure !== null && (
        <p data-slot="failure" className="text-sm text-error-text">
          {failure}
        </p>
      )}
    </SettingsCard>
  );
}

/**
 * The folder field: starts from the game; takes the game's `location` whenever a changed record
 * arrives (replacing an edit); without a game an empty field falls back to the default path.
 */
function useFieldText(game: Game | null, defaultPath: string | undefined) {
  const [text, setText] = useState(game?.location ?? '');
  const seen = useRef(game);

  const refill = (next: string) => (!game && next.trim() === '' && defaultPath ? defaultPath : next);

  // Layout effects so a refill never paints the empty field first.
  useLayoutEffect(() => {
    if (game && game !== seen.current) setText(game.location);
    seen.current = game;
  }, [game]);
  useLayoutEffect(() => {
    if (!game && text.trim() === '' && defaultPath) setText(defaultPath);
  }, [game, text, defaultPath]);

  return { text, set: (next: string) => setText(refill(next)) };
}
