// 1. The first command and its reply. 2. 100,000 channel messages from a native worker thread.
// 3. The same messages parsed and handled inside the page alone, as the ceiling to compare with.
'use strict';
const { invoke, Channel } = window.vexmoor;
const count = 100000;

function inPageRate() {
  const texts = [];
  for (let n = 0; n < count; n++) texts.push(`{"n":${n}}`);
  let seen = 0;
  const handle = (message) => { if (message.n === seen) seen++; };
  const start = performance.now();
  for (const text of texts) handle(JSON.parse(text));
  return count / ((performance.now() - start) / 1000);
}

async function channelRate() {
  let seen = 0;
  let start = 0;
  const elapsed = await new Promise((resolve) => {
    const channel = new Channel((message) => { if (message.n === seen) seen++; });
    channel.onend = () => resolve(performance.now() - start);
    start = performance.now();
    invoke('flood', { count, onEvent: channel });
  });
  return { rate: count / (elapsed / 1000), inOrder: seen === count };
}

(async () => {
  await invoke('first', {});
  await invoke('first_reply_seen', {});
  const channel = await channelRate();
  invoke('report', { value: JSON.stringify({ ...channel, inPage: inPageRate() }) });
})();
