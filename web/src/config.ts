// Settings of the page build. The two addresses can be replaced at build time through
// VITE_COMMUNITY_SITE_URL; the account page is always the site's "/cuenta".

export const realm_display_name = 'Vexmoor';

export const community_site_url: string =
  (import.meta.env.VITE_COMMUNITY_SITE_URL as string | undefined)?.replace(/\/+$/, '') || 'https://vexmoor.net';

export const account_page_url = `${community_site_url}/cuenta`;

/** Browser-storage flag of the first visit (the Play view's account notice). */
export const account_notice_key = 'vexmoor.account-notice-seen';

/** An address as a label: without its leading scheme and "://". */
export function withoutScheme(url: string): string {
  return url.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '');
}
