// Placeholder until the Play view lands.
export interface PlayViewProps {
  /** Makes `settings` the active tab ("Configurar instalación"). */
  onOpenSettings: () => void;
}

export function PlayView(_props: PlayViewProps) {
  return <div data-view="play" className="mx-auto w-full max-w-2xl" />;
}
