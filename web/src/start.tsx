import { QueryClientProvider } from '@tanstack/react-query';
import { createRoot, type Root } from 'react-dom/client';

import { hasHost } from './bridge/host';
import { AppShell } from './components/AppShell';
import { createQueryClient } from './queries/client';

/**
 * Start-up: the reply cache, the `app` element ("#app not found" when missing), a notice when the
 * page runs outside the desktop host, else the frame with the Play tab active.
 */
export function start(doc: Document = document): Root {
  const client = createQueryClient();
  const element = doc.getElementById('app');
  if (!element) throw new Error('#app not found');
  const root = createRoot(element);
  if (!hasHost()) {
    root.render(<OutsideHost />);
    return root;
  }
  root.render(
    <QueryClientProvider client={client}>
      <AppShell />
    </QueryClientProvider>,
  );
  return root;
}

function OutsideHost() {
  return (
    <div className="flex min-h-screen items-center justify-center p-8 text-center">
      <div className="max-w-md space-y-2">
        <h1 className="text-2xl font-medium tracking-[.05em] uppercase">Vexmoor Launcher</h1>
        <p className="text-sm text-muted">Esta página funciona solo dentro del launcher de escritorio. Abrí el launcher para jugar.</p>
      </div>
    </div>
  );
}
