// The opener's page script, injected into the page world of the top frame at document start:
// a click that would open a link in a new window opens it in the system's browser instead.
// Taken over: the primary button without Meta or Alt, not handled by the page already, on a link
// with an address that targets "_blank" (or with Ctrl or Shift held), whose scheme is one of
// http, https, mailto and tel.
(() => {
  'use strict';
  const schemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);

  const linkOf = (event) => {
    for (const node of event.composedPath()) {
      if (node instanceof HTMLAnchorElement || node instanceof SVGAElement) return node;
    }
    return null;
  };

  const addressOf = (link) => {
    const href = link instanceof SVGAElement ? link.href.baseVal : link.getAttribute('href');
    if (!href) return null;
    try {
      return new URL(href, document.baseURI);
    } catch {
      return null;
    }
  };

  const targetOf = (link) => (link instanceof SVGAElement ? link.target.baseVal : link.target);

  // On window, in the bubbling phase: the page's own handlers on the link and the document
  // have run, so `defaultPrevented` says whether it took the click.
  window.addEventListener('click', (event) => {
    if (event.button !== 0 || event.metaKey || event.altKey || event.defaultPrevented) return;
    const link = linkOf(event);
    if (!link) return;
    const address = addressOf(link);
    if (!address || !schemes.has(address.protocol)) return;
    if (!(targetOf(link) === '_blank' || event.ctrlKey || event.shiftKey)) return;
    event.preventDefault();
    window.vexmoor.invoke('plugin:opener|open_url', { url: address.href }).catch(() => {});
  });
})();
