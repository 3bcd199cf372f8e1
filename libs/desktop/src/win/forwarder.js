// The road between bridge.js and native code in WebView2. Injected into every document the web
// view creates, it acts in the top document only; native code also checks each message's source.
//   to native:   "c{id}:{call as JSON}" for a call, "ready" at DOMContentLoaded
//   from native: "r{id}:{1|0}{JSON}" for a reply, "b{batch as JSON}" for channel traffic
(() => {
  'use strict';
  const webview = window.chrome && window.chrome.webview;
  if (!webview || window !== window.top) return;

  document.addEventListener('vexmoor:call', (event) => {
    if (typeof event.detail === 'string') webview.postMessage(`c${event.detail}`);
  });

  webview.addEventListener('message', (event) => {
    const data = event.data;
    if (typeof data !== 'string') return;
    if (data[0] === 'r') {
      document.dispatchEvent(new CustomEvent('vexmoor:reply', { detail: data.slice(1) }));
    } else if (data[0] === 'b' && window.__vexmoorDeliver) {
      window.__vexmoorDeliver(JSON.parse(data.slice(1)));
    }
  });

  document.addEventListener('DOMContentLoaded', () => webview.postMessage('ready'), { once: true });
})();
