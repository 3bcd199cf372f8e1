// "Acerca de": version, realm, configuration folder, a pending launcher update, and the
// diagnostics text for support.
import { useEffect, useRef, useState, type ReactNode } from 'react';

import type { Game, StateSnapshot } from '../../bridge/types';
import { writeClipboard } from '../../bridge/services';
import { ClipboardIcon } from '../../components/icons';
import { Badge, Button } from '../../components/ui';
import { realm_display_name } from '../../config';
import { useAppInfo, useLauncherUpdate } from '../../queries';
import { SettingsCard } from './parts';
import { diagnostics_text } from './texts';

const COPIED_MS = 2500;

export interface AboutCardProps {
  state: StateSnapshot | undefined;
  game: Game | null;
  failure: string | null;
}

export function AboutCard({ state, game, failure }: AboutCardProps) {
  const version = useAppInfo().data?.version;
  const update = useLauncherUpdate().data;
  const copied = useCopied();

  const copy = () => {
    const text = diagnostics_text({ version, game, configDir: state?.config_dir, failure });
    writeClipboard(text).then(copied.show, () => {
      // A failed write shows nothing: "Copiar" stays.
    });
  };

  return (
    <SettingsCard title="Acerca de" description="Versión, realm y datos locales." className="gap-3 text-sm">
      <AboutRow label="Versión">{version !== undefined ? <Badge kind="secondary">{version}</Badge> : '…'}</AboutRow>
      <AboutRow label="Realm">
        <span className="font-mono text-xs">{realm_display_name}</span>
      </AboutRow>
      <AboutRow label="Config">
        <span className="font-mono text-xs break-all">{state?.config_dir ?? ''}</span>
      </AboutRow>
      {update && (
        <AboutRow label="Actualización">
          <span className="text-xs text-gold">v{update.version} disponible</span>
        </AboutRow>
      )}
      <div className="mt-2 flex items-center justify-between gap-4">
        <span className="text-xs text-muted">
          Copiar diagnóstico (versión, instalación y último error) para pegar en el soporte.
        </span>
        <Button variant="outline" size="sm" onClick={copy}>
          <ClipboardIcon aria-hidden="true" className="size-3.5" />
          {copied.on ? 'Copiado' : 'Copiar'}
        </Button>
      </div>
    </SettingsCard>
  );
}

function AboutRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <span className="shrink-0 text-muted">{label}</span>
      <span className="min-w-0 text-right">{children}</span>
    </div>
  );
}

/** "Copiado" for 2500 ms after each successful write; a new copy starts the time again. */
function useCopied() {
  const [on, setOn] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const show = () => {
    clearTimeout(timer.current);
    setOn(true);
    timer.current = setTimeout(() => setOn(false), COPIED_MS);
  };
  return { on, show };
}
