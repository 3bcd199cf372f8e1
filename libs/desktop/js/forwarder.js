// Runs in the isolated world "vexmoor" of the top frame only. It is the one road from the page to
// native code: the page world cannot see the message handler, and frames get no forwarder. Each
// message carries this frame's real origin, which native code checks.
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.vexmoor;
  const post = (message) => handler.postMessage({ origin: location.origin, ...message });

  // detail: "{id}:{call as JSON}" from the page world; strings are the only values that cross.
  document.addEventListener('vexmoor:call', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const colon = detail.indexOf(':');
    const id = detail.slice(0, colon);
    const answer = (reply) =>
      document.dispatchEvent(new CustomEvent('vexmoor:reply', { detail: `${id}:${reply}` }));
    post({ call: detail.slice(colon + 1) }).then(
      (reply) => answer(reply),
      (error) => answer(`0${JSON.stringify(String(error && error.message))}`),
    );
  });

  document.addEventListener('DOMContentLoaded', () => post({ ready: true }), { once: true });
})();
