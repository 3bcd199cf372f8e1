import { GameCard } from './play/GameCard';
import { useFirstVisit } from './play/firstVisit';
import { useBackOnline } from './play/realm';
import { usePlay } from './play/usePlay';
import { Welcome } from './play/Welcome';

export interface PlayViewProps {
  /** Makes `settings` the active tab ("Configurar instalación"). */
  onOpenSettings: () => void;
}

/**
 * The "Jugar" tab. Everything it holds (progress, failure line, notices, its own patch run and
 * launch) lives in this mount, also across a switch between its two layouts.
 */
export function PlayView({ onOpenSettings }: PlayViewProps) {
  const play = usePlay();
  const backOnline = useBackOnline(play.realm.online);
  const firstVisit = useFirstVisit();
  if (!play.game) return <Welcome firstVisit={firstVisit} onOpenSettings={onOpenSettings} />;
  return <GameCard play={play} backOnline={backOnline} firstVisit={firstVisit} />;
}
