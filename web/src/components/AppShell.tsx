import { useState, type ReactNode } from 'react';

import { openInBrowser } from '../bridge/services';
import { community_site_url, realm_display_name, withoutScheme } from '../config';
import { UpdateBanner } from '../features/update/UpdateBanner';
import { PlayView } from '../views/PlayView';
import { SettingsView } from '../views/SettingsView';
import { ExternalLinkIcon, GamePadIcon, GearIcon } from './icons';
import { cx } from './ui/cx';

export type ViewName = 'play' | 'settings';

/** The frame: header with the tabs, the update banner over the active view, the footer. */
export function AppShell() {
  const [view, setView] = useState<ViewName>('play');
  return (
    <div className="mx-auto flex min-h-screen w-full max-w-4xl flex-col px-6 py-8">
      <header className="mb-8 flex items-center gap-6">
        <div className="min-w-0 flex-1">
          <h1 className="text-2xl font-medium tracking-[.05em] uppercase">
            {realm_display_name}
            <span className="text-blood-tint"> Launcher</span>
          </h1>
          <p className="text-sm font-bold tracking-[.2em] text-muted">Diablo II · 1.14d</p>
        </div>
        <nav aria-label="Secciones" className="flex shrink-0 gap-1">
          <Tab active={view === 'play'} onSelect={() => setView('play')} icon={<GamePadIcon />}>
            Jugar
          </Tab>
          <Tab active={view === 'settings'} onSelect={() => setView('settings')} icon={<GearIcon />}>
            Ajustes
          </Tab>
        </nav>
      </header>
      <main className="flex-1">
        <UpdateBanner />
        {view === 'play' ? <PlayView onOpenSettings={() => setView('settings')} /> : <SettingsView />}
      </main>
      <footer className="mt-10 flex flex-wrap items-center justify-center gap-2 text-xs text-muted">
        <span>{realm_display_name} — hecho por la comunidad, sin anuncios, sin telemetría</span>
        <button
          type="button"
          className="inline-flex cursor-pointer items-center gap-1 text-gold hover:text-gold/80"
          onClick={() => void openInBrowser(community_site_url)}
        >
          {withoutScheme(community_site_url)}
          <ExternalLinkIcon aria-hidden="true" className="size-3" />
        </button>
      </footer>
    </div>
  );
}

function Tab({ active, onSelect, icon, children }: { active: boolean; onSelect: () => void; icon: ReactNode; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-current={active ? 'page' : undefined}
      onClick={onSelect}
      className={cx(
        'inline-flex cursor-pointer items-center gap-2 border px-3 py-2 text-sm transition-colors [&_svg]:size-4',
        active ? 'border-border bg-stone text-gold' : 'border-transparent text-muted hover:text-gold',
      )}
    >
      {icon}
      {children}
    </button>
  );
}
