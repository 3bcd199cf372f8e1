import { openInBrowser } from '../../bridge/services';
import { ExternalLinkIcon, UserIcon } from '../../components/icons';
import { Button } from '../../components/ui';
import { account_page_url, withoutScheme } from '../../config';

/** Opens the community site's account page in the system browser. */
export function AccountButton({ firstVisit }: { firstVisit: boolean }) {
  return (
    <Button variant="outline" className="w-full" onClick={() => void openInBrowser(account_page_url)}>
      <UserIcon aria-hidden="true" />
      {firstVisit ? `Crear cuenta en ${withoutScheme(account_page_url)}` : 'Ingresar al Orvane'}
      <ExternalLinkIcon aria-hidden="true" className="size-3.5" />
    </Button>
  );
}
