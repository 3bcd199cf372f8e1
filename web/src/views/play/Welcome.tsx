import { SwordsIcon } from '../../components/icons';
import { Button, Card, CardContent, CardDescription, CardHeader, CardTitle } from '../../components/ui';
import { realm_display_name } from '../../config';
import { AccountButton } from './AccountButton';

/** The layout without a game (also while the state has not arrived yet). */
export function Welcome({ firstVisit, onOpenSettings }: { firstVisit: boolean; onOpenSettings: () => void }) {
  return (
    <div data-view="play" className="mx-auto flex w-full max-w-xl flex-col gap-6">
      <Card>
        <CardHeader>
          <CardTitle>Bienvenido a {realm_display_name}</CardTitle>
          <CardDescription>Todavía no configuraste tu instalación de Diablo II 1.14d.</CardDescription>
        </CardHeader>
        <CardContent>
          <Button onClick={onOpenSettings}>
            <SwordsIcon aria-hidden="true" />
            Configurar instalación
          </Button>
        </CardContent>
      </Card>
      <Card>
        <CardHeader>
          <CardTitle>Tu cuenta</CardTitle>
          <CardDescription>
            {firstVisit ? (
              <>
                La cuenta se crea <span className="text-gold">solo por la web</span> — el juego no tiene creación de
                cuentas. Sin cuenta no podés entrar al realm.
              </>
            ) : (
              'Ingresá al Orvane para administrar tu cuenta y personajes.'
            )}
          </CardDescription>
        </CardHeader>
        <CardContent>
          <AccountButton firstVisit={firstVisit} />
        </CardContent>
      </Card>
    </div>
  );
}
