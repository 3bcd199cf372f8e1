// Scenarios of the window tests, chosen by the page address's fragment. Each ends by calling
// `report` with what it saw; the test compares that.
'use strict';
const { invoke, Channel } = window.vexmoor;
const report = (value) => invoke('report', { value: JSON.stringify(value) });
const failure = (promise) => promise.then((v) => ({ resolved: v }), (e) => ({ rejected: e }));

const scenarios = {
  async roundtrip() {
    const text = 'say "hi" \\ back\nslash';
    report({ echoed: await invoke('echo', { text }), sent: text });
  },
  async unknown() {
    report(await failure(invoke('no_such_command', {})));
  },
  async failing() {
    report(await failure(invoke('fail', {})));
  },
  async bytes() {
    report(await invoke('bytes', new Uint8Array([1, 2, 255])));
  },
  async stream() {
    const count = Number(new URLSearchParams(location.search).get('count') || 10000);
    let expected = 0;
    let inOrder = true;
    const ended = new Promise((resolve) => {
      const channel = new Channel((message, index) => {
        if (message.n !== expected || index !== expected) inOrder = false;
        expected++;
      });
      channel.onend = resolve;
      invoke('stream', { onEvent: channel, count });
    });
    const end = await ended;
    report({ received: expected, end, inOrder });
  },
  csp() {
    // Module scripts have run by DOMContentLoaded. The native handler lives in the forwarder's
    // isolated world only.
    document.addEventListener('DOMContentLoaded', () => {
      const handlers = window.webkit && window.webkit.messageHandlers;
      report({
        inline: window.inlineRan === true,
        module: window.moduleRan === true,
        handlerVisible: Boolean(handlers && handlers.vexmoor),
      });
    });
  },
  navigate() {
    // The policy refuses to leave the app's origin; the page stays and reports.
    location.href = 'data:text/html,<p>elsewhere</p>';
    setTimeout(() => report({ stayed: location.href }), 500);
  },
  frame() {
    window.addEventListener('message', (event) => {
      if (event.data === 'frame-tried') setTimeout(() => report({ frame: 'tried' }), 300);
    });
    const frame = document.createElement('iframe');
    frame.sandbox = 'allow-scripts';  // an opaque origin of its own
    frame.srcdoc = '<script src="vexmoor://localhost/frame.js"></scr' + 'ipt>';
    document.body.appendChild(frame);
  },
  async setup() {
    report(await invoke('setup_ran', {}));
  },
  async first() {
    report({ first: true });
  },
};

scenarios[location.hash.slice(1)]();
