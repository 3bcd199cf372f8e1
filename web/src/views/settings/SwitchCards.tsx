// "Pantalla", "Módulos" and "Actualizaciones": one switch each. A switch always shows the stored
// value; it moves when the `state` refresh after its call brings the new value, and stays
// disabled until then.
import type { Game, StateSnapshot } from '../../bridge/types';
import { Switch } from '../../components/ui';
import { useSetAutoPatch, useSetMaphack, useSetWindowed } from '../../queries';
import { errorObjectSuffix, SettingRow, SettingsCard, WarningLine } from './parts';

const saveFailed = 'No se pudo guardar la preferencia.';

export function DisplayCard({ game }: { game: Game | null }) {
  const setWindowed = useSetWindowed();
  // Without a game the switch shows on, with the full-screen texts.
  const windowed = game?.windowed === true;
  const title = windowed ? 'Abrir en ventana' : 'Abrir en pantalla completa';
  return (
    <SettingsCard title="Pantalla" description="Cómo abre el juego al tocar Jugar." className="gap-3">
      <SettingRow
        title={title}
        description={windowed ? 'El juego abre en una ventana. Ideal para 1344x700.' : 'El juego abre ocupando toda la pantalla.'}
        control={
          <Switch
            aria-label={title}
            checked={game ? game.windowed : true}
            disabled={!game || setWindowed.isPending}
            onCheckedChange={(value) => game && setWindowed.mutate({ gameId: game.id, windowed: value })}
          />
        }
      />
      {setWindowed.isError && <WarningLine>{saveFailed + errorObjectSuffix(setWindowed.error)}</WarningLine>}
    </SettingsCard>
  );
}

export function ModulesCard({ game }: { game: Game | null }) {
  const setMaphack = useSetMaphack();
  const maphack = game?.maphack === true;
  return (
    <SettingsCard title="Módulos" description="Extras que el launcher carga junto con el juego." className="gap-3">
      <SettingRow
        title="Cargar BH (maphack)"
        description={
          maphack
            ? 'El maphack de la comunidad carga al abrir el juego.'
            : 'El juego abre vanilla, sin maphack. Útil si el juego crashea o preferís jugar sin extras.'
        }
        control={
          <Switch
            aria-label="Cargar BH (maphack)"
            checked={game ? game.maphack : true}
            disabled={!game || setMaphack.isPending}
            onCheckedChange={(value) => game && setMaphack.mutate({ gameId: game.id, maphack: value })}
          />
        }
      />
      {setMaphack.isError && <WarningLine>{saveFailed + errorObjectSuffix(setMaphack.error)}</WarningLine>}
    </SettingsCard>
  );
}

export function UpdatesCard({ state }: { state: StateSnapshot | undefined }) {
  const setAutoPatch = useSetAutoPatch();
  const autoPatch = state?.auto_patch === true;
  return (
    <SettingsCard title="Actualizaciones" description="Cómo mantiene el launcher tus archivos al día." className="gap-3">
      <SettingRow
        title="Actualizar el juego automáticamente"
        description={
          autoPatch
            ? 'Si el realm publica archivos nuevos, el launcher los descarga solo al abrir.'
            : 'El launcher avisa en Jugar y actualizás con un clic.'
        }
        control={
          <Switch
            aria-label="Actualizar el juego automáticamente"
            checked={autoPatch}
            disabled={setAutoPatch.isPending}
            onCheckedChange={(value) => setAutoPatch.mutate(value)}
          />
        }
      />
      {setAutoPatch.isError && <WarningLine>{saveFailed}</WarningLine>}
    </SettingsCard>
  );
}
