// Product constants and the addresses of the maker's documentation, download and support pages.
// The site's address is kept here, in one place.

export const PRODUCT_NAME = 'ورقش';
export const PRODUCT_TAGLINE = 'مدیریت تنخواه‌گردان';
export const PRODUCT_VERSION = '1.1.0';

export const HELP_SITE_ADDRESS = 'https://varqesh.ir';

export const DOCS_BASE = `${HELP_SITE_ADDRESS}/docs`;
export const DOCS_CATEGORY_PAGE = `${DOCS_BASE}/category/kavandpro/`;
export const DOWNLOAD_PAGE = `${HELP_SITE_ADDRESS}/downloads/varqesh/`;
export const SUPPORT_TICKET_PAGE = `${HELP_SITE_ADDRESS}/account/?tab=support-tickets`;

export type HelpTopic = 'kavandpro-contacts' | 'kavandpro-cashflow' | 'kavandpro-settings' | 'kavandpro-crm';

export function docsPage(slug: HelpTopic | string): string {
  return `${DOCS_BASE}/${slug}/`;
}
