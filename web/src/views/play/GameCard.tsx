import { RefreshIcon, Spinner, SwordsIcon } from '../../components/icons';
import { Badge, Button, Card, CardContent, CardHeaderRow } from '../../components/ui';
import { initial_progress } from '../../features/update/progress';
import { PatchProgressPanel } from '../../features/update/PatchProgressPanel';
import { AccountButton } from './AccountButton';
import type { Play } from './usePlay';

/** The layout with a game: realm status, installation check, the one main button. */
export function GameCard({ play, backOnline, firstVisit }: { play: Play; backOnline: boolean; firstVisit: boolean }) {
  const { realm, config, check } = play;
  return (
    <div data-view="play" className="mx-auto w-full max-w-2xl">
      <Card>
        <CardHeaderRow
          title="Jugar"
          aside={
            realm.online ? (
              <Badge kind="success">{realm.pingMs !== null ? `online · ${realm.pingMs}ms` : 'online'}</Badge>
            ) : (
              <Badge kind="error">offline</Badge>
            )
          }
        />
        <CardContent className="flex flex-col gap-5">
          {backOnline && <p className="text-xs text-gold">El servidor volvió a estar online.</p>}
          {!realm.online && (
            <p className="text-xs text-muted">
              {config.status === 'error'
                ? 'No se pudo contactar al realm para verificar el servidor.'
                : `Sin conexión con el servidor (${config.data?.realm_ip ?? ''}:${config.data?.realm_port ?? ''}). Verificá que esté encendido e intentá de nuevo.`}
            </p>
          )}
          {check === 'loading' && (
            <p className="flex items-center gap-2 text-xs text-muted">
              <Spinner className="size-3" />
              Verificando contra el realm…
            </p>
          )}
          {check === 'failed' && (
            <p className="text-xs text-error-text">No se pudo verificar la instalación contra el realm.</p>
          )}
          {check === 'succeeded' && !play.needsUpdate && <p className="text-xs text-muted">Tu instalación está al día.</p>}
          {play.needsUpdate && <p className="text-xs text-gold">Hay archivos por actualizar.</p>}
          {play.patching ? (
            <PatchProgressPanel progress={play.progress ?? initial_progress} />
          ) : (
            <Button size="lg" className="w-full" disabled={!play.canPress} onClick={play.press}>
              {play.launching ? (
                <>
                  <Spinner />
                  Esperá…
                </>
              ) : play.needsUpdate ? (
                <>
                  <RefreshIcon aria-hidden="true" />
                  Actualizar
                </>
              ) : (
                <>
                  <SwordsIcon aria-hidden="true" />
                  Jugar
                </>
              )}
            </Button>
          )}
          {play.launched !== null && (
            <p className="text-xs text-gold">
              Game.exe lanzado ({play.launched} instancia{play.launched === 1 ? '' : 's'}).
            </p>
          )}
          <AccountButton firstVisit={firstVisit} />
          {play.failure !== null && <p className="text-sm text-error-text">{play.failure}</p>}
        </CardContent>
      </Card>
    </div>
  );
}
