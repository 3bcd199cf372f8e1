// Calls the real commands the way the launcher's page does and reports what came back.
'use strict';
const { invoke, Channel } = window.vexmoor;
const params = new URLSearchParams(location.search);
const settle = (promise) => promise.then((v) => ({ resolved: v }), (e) => ({ rejected: e }));

async function install() {
  const messages = [];
  let onEnd;
  const ended = new Promise((resolve) => { onEnd = resolve; });
  const channel = new Channel((message, index) => messages.push({ index, phase: message.phase, file: message.file }));
  channel.onend = onEnd;
  const reply = settle(invoke('patch_install', {
    channelUrls: [params.get('manifest')],
    installRoot: params.get('root'),
    onEvent: channel,
  }));
  const [outcome, end] = await Promise.all([reply, ended]);
  return { outcome, end, messages };
}

(async () => {
  // Each outcome as JSON text, members in the order they arrived.
  const out = {};
  out.added = JSON.stringify(await settle(invoke('add_game', { location: 'D:\\Juegos\\Diablo II' })));
  out.state = JSON.stringify(await settle(invoke('get_state')));
  out.unknown = JSON.stringify(await settle(invoke('get_stats', {})));
  out.install = JSON.stringify(await install());
  invoke('report', { value: JSON.stringify(out) });
})();
