import { useState } from 'react';

import { firstGame, useAppState } from '../queries';
import { AboutCard } from './settings/AboutCard';
import { CompatibilityCard } from './settings/CompatibilityCard';
import { InstallCard } from './settings/InstallCard';
import { DisplayCard, ModulesCard, UpdatesCard } from './settings/SwitchCards';

/**
 * The "Ajustes" tab: the game folder and its install and verify flows, compatibility tools, the
 * three switches and the About card. Everything here lives for one mount.
 */
export function SettingsView() {
  const state = useAppState().data;
  const game = firstGame(state);
  // The "Instalación" card's failure line; also the diagnostics' last error.
  const [failure, setFailure] = useState<string | null>(null);

  return (
    <div data-view="settings" className="mx-auto flex w-full max-w-2xl flex-col gap-6">
      <InstallCard state={state} game={game} failure={failure} setFailure={setFailure} />
      <CompatibilityCard game={game} setFailure={setFailure} />
      <DisplayCard game={game} />
      <ModulesCard game={game} />
      <UpdatesCard state={state} />
      <AboutCard state={state} game={game} failure={failure} />
    </div>
  );
}
