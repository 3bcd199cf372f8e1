// The theme's pieces and the progress panel in each phase, for the page tests to look at.
import '../../src/styles.css';

import { createRoot } from 'react-dom/client';

import type { PatchProgress } from '../../src/bridge/types';
import { SwordsIcon } from '../../src/components/icons';
import { Badge, Button, Card, CardContent, CardDescription, CardHeader, CardHeaderRow, CardTitle, Input, Label, Switch } from '../../src/components/ui';
import { PatchProgressPanel } from '../../src/features/update/PatchProgressPanel';
import { initial_progress } from '../../src/features/update/progress';

const MiB = 1048576;
const base = { ...initial_progress, channel: 'base', to_download: 3 };
export const phases: Record<string, PatchProgress> = {
  initial: initial_progress,
  diff: { ...base, phase: 'diff', percent: 0 },
  download: { ...base, phase: 'download', file: 'data/global/excel/ItemStatCost.txt', bytes_done: 1.5 * MiB, bytes_total: 5 * MiB, percent: 0.3 },
  verify: { ...base, phase: 'verify', file: 'Patch_D2.mpq', percent: 0.4567 },
  delete: { ...base, phase: 'delete', file: 'old/BH.cfg', percent: 0.9 },
  done: { ...base, phase: 'done', percent: 1 },
  overflow: { ...base, phase: 'download', file: 'd2data.mpq', bytes_total: 0, percent: 1.2 },
};

function Sample() {
  return (
    <div className="mx-auto flex max-w-2xl flex-col gap-6 px-6 py-8">
      <Card data-testid="card">
        <CardHeaderRow title="Jugar" aside={<Badge kind="success">online · 42ms</Badge>} />
        <CardContent className="flex flex-col gap-4">
          <div className="flex flex-wrap items-center gap-2">
            <Badge kind="error">offline</Badge>
            <Badge kind="secondary">0.2.25</Badge>
            <Button size="sm" variant="outline">Chico</Button>
            <Button variant="outline">Explorar…</Button>
            <Switch checked aria-label="on" />
            <Switch checked={false} aria-label="off" />
            <Switch checked disabled aria-label="disabled" />
          </div>
          <div className="flex flex-col gap-2">
            <Label htmlFor="field">Carpeta del juego</Label>
            <Input id="field" className="font-mono" placeholder="Elegí una carpeta donde puedas escribir" />
          </div>
          <Button size="lg" className="w-full">
            <SwordsIcon aria-hidden="true" />
            Jugar
          </Button>
          <Button size="lg" className="w-full" disabled>
            Deshabilitado
          </Button>
        </CardContent>
      </Card>
      <Card>
        <CardHeader>
          <CardTitle>Progreso</CardTitle>
          <CardDescription>El panel en cada fase.</CardDescription>
        </CardHeader>
        <CardContent className="flex flex-col gap-6">
          {Object.entries(phases).map(([name, record]) => (
            <div key={name} data-testid={`panel-${name}`} className="p-2">
              <PatchProgressPanel progress={record} />
            </div>
          ))}
        </CardContent>
      </Card>
    </div>
  );
}

createRoot(document.getElementById('app')!).render(<Sample />);
