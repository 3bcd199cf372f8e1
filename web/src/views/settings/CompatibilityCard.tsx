// "Compatibilidad": the DEP fix, the safe launch and closing the game's instances.
import { useState } from 'react';

import type { Game } from '../../bridge/types';
import { CircleCheckIcon, CrossIcon, ShieldCheckIcon, Spinner, SwordsIcon, WarningIcon } from '../../components/icons';
import { Button } from '../../components/ui';
import { failureText } from '../../lib/format';
import {
  useApplyDep,
  useKillGameInstances,
  useKillGameInstancesElevated,
  useLaunchSafe,
  useRealmConfig,
} from '../../queries';
import { errorObjectSuffix, SettingRow, SettingsCard } from './parts';
import { gameExePath, killReportText } from './texts';

export type DepFixState = 'idle' | 'applying' | 'ok' | 'error';

export interface CompatibilityCardProps {
  game: Game | null;
  /** Sets the failure line of the "Instalación" card (a failed safe launch). */
  setFailure: (failure: string) => void;
}

export function CompatibilityCard({ game, setFailure }: CompatibilityCardProps) {
  return (
    <SettingsCard title="Compatibilidad" description="Arreglos de arranque y herramientas de diagnóstico." className="gap-5">
      <DepFix game={game} />
      <SafeLaunch game={game} setFailure={setFailure} />
      <CloseInstances />
    </SettingsCard>
  );
}

function DepFix({ game }: { game: Game | null }) {
  const applyDep = useApplyDep();
  const [dep, setDep] = useState<DepFixState>('idle');
  const [depFailure, setDepFailure] = useState<string | null>(null);

  const apply = () => {
    if (!game) return;
    setDepFailure(null);
    setDep('applying');
    applyDep.mutateAsync(gameExePath(game)).then(
      () => setDep('ok'),
      (failure: unknown) => {
        setDepFailure(failureText(failure));
        setDep('error');
      },
    );
  };

  return (
    <>
      <SettingRow
        title="Fix DEP (AppCompat)"
        description={
          <>
            Evita el crash de acceso a memoria al arrancar Game.exe. Se aplica automáticamente al jugar.
            {game && (
              <>
                {' '}
                <span className="font-mono break-all">{gameExePath(game)}</span>
              </>
            )}
          </>
        }
        control={
          <Button variant="outline" disabled={!game || dep === 'applying'} onClick={apply}>
            {dep === 'applying' ? (
              <>
                <Spinner />
                Aplicando…
              </>
            ) : (
              <>
                <ShieldCheckIcon aria-hidden="true" />
                Aplicar
              </>
            )}
          </Button>
        }
      />
      {dep === 'ok' && (
        <p className="flex items-center gap-2 text-sm text-gold">
          <CircleCheckIcon aria-hidden="true" className="size-4 shrink-0" />
          Fix DEP aplicado a Game.exe.
        </p>
      )}
      {dep === 'error' && (
        <p data-slot="failure" className="flex items-center gap-2 text-sm text-error-text">
          <WarningIcon aria-hidden="true" className="size-4 shrink-0" />
          <span className="min-w-0">No se pudo aplicar el fix. {depFailure}</span>
        </p>
      )}
    </>
  );
}

function SafeLaunch({ game, setFailure }: CompatibilityCardProps) {
  const realm = useRealmConfig();
  const launchSafe = useLaunchSafe();
  const running = launchSafe.isPending;

  const launch = () => {
    if (!game || !realm.data) return;
    launchSafe.mutateAsync({ gameId: game.id, realmIp: realm.data.realm_ip }).catch((failure: unknown) => {
      setFailure(failureText(failure));
    });
  };

  return (
    <>
      <SettingRow
        title="Jugar en modo seguro"
        description="Lanza el juego sin maphack ni Glide, para descartar crasheos raros."
        control={
          <Button variant="outline" disabled={!game || !realm.data || running} onClick={launch}>
            {running ? (
              <>
                <Spinner />
                Lanzando…
              </>
            ) : (
              <>
                <SwordsIcon aria-hidden="true" />
                Lanzar
              </>
            )}
          </Button>
        }
      />
      {launchSafe.isSuccess && <p className="text-xs text-gold">Game.exe lanzado en modo seguro.</p>}
    </>
  );
}

function CloseInstances() {
  const kill = useKillGameInstances();
  const elevated = useKillGameInstancesElevated();
  const running = kill.isPending;

  const close = () => {
    // The elevated offer belongs to the report it came with.
    elevated.reset();
    kill.mutate();
  };

  return (
    <>
      <SettingRow
        title="Cerrar instancias del juego"
        description="Cierra todas las ventanas de Game.exe de una, si abriste varias."
        control={
          <Button variant="outline" disabled={running} onClick={close}>
            {running ? (
              <>
                <Spinner />
                Cerrando…
              </>
            ) : (
              <>
                <CrossIcon aria-hidden="true" />
                Cerrar
              </>
            )}
          </Button>
        }
      />
      {kill.isSuccess &&
        (kill.data.remaining === 0 ? (
          <p className="text-xs text-gold">{killReportText(kill.data)}</p>
        ) : (
          <div className="flex flex-col gap-2">
            <p className="flex items-center gap-2 text-xs text-gold">
              <WarningIcon aria-hidden="true" className="size-3.5 shrink-0" />
              <span className="min-w-0">{killReportText(kill.data)}</span>
            </p>
            <div>
              <Button variant="outline" size="sm" disabled={elevated.isPending} onClick={() => elevated.mutate()}>
                {elevated.isPending ? <Spinner className="size-3.5" /> : <ShieldCheckIcon aria-hidden="true" className="size-3.5" />}
                {elevated.isPending ? 'Lanzando…' : 'Cerrar con permisos de administrador'}
              </Button>
            </div>
            {elevated.isSuccess && (
              <p className="text-xs text-gold">Se lanzó el cierre con administrador — aceptá el aviso de Windows.</p>
            )}
          </div>
        ))}
      {kill.isError && (
        <p data-slot="failure" className="text-xs text-error-text">
          No se pudieron cerrar las instancias.{errorObjectSuffix(kill.error)}
        </p>
      )}
    </>
  );
}
