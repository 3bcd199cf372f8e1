// The page's side of the command bridge, injected into the page world of the top frame at document
// start. API (see README.md): window.vexmoor.invoke(cmd, args) and new window.vexmoor.Channel().
(() => {
  'use strict';
  if (window.vexmoor) return;

  const pending = new Map();  // call id -> { resolve, reject }
  let nextCall = 1;

  document.addEventListener('vexmoor:reply', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const colon = detail.indexOf(':');
    const id = Number(detail.slice(0, colon));
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const value = JSON.parse(detail.slice(colon + 2));
    if (detail[colon + 1] === '1') call.resolve(value);
    else call.reject(value);
  });

  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  const bytesOf = (value) =>
    Array.from(value instanceof ArrayBuffer ? new Uint8Array(value)
                                            : new Uint8Array(value.buffer, value.byteOffset, value.byteLength));

  // Resolves with the command's JSON reply; rejects with its failure value (an error text).
  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      const call = isBytes(args) ? { cmd, raw: bytesOf(args) } : { cmd, args };
      document.dispatchEvent(new CustomEvent('vexmoor:call', { detail: `${id}:${JSON.stringify(call)}` }));
    });
  }

  const channels = new Map();  // channel id -> Channel
  let nextChannel = 1;

  // Passed as an argument, a channel serialises as "__CHANNEL__:{id}". `onmessage` gets each
  // message (parsed JSON) in send order; `onend` gets the count once native code lets go.
  class Channel {
    constructor(onmessage = () => {}) {
      this.id = nextChannel++;
      this.onmessage = onmessage;
      this.onend = () => {};
      channels.set(this.id, this);
    }
    toJSON() {
      return `__CHANNEL__:${this.id}`;
    }
  }

  // Called by native code with batches of [id, index, text] messages and [id, -1, count] ends.
  function deliver(batch) {
    for (const [id, index, data] of batch) {
      const channel = channels.get(id);
      if (!channel) continue;
      if (index < 0) {
        channels.delete(id);
        channel.onend(data);
      } else {
        channel.onmessage(JSON.parse(data), index);
      }
    }
  }

  Object.defineProperty(window, '__vexmoorDeliver', { value: deliver });
  Object.defineProperty(window, 'vexmoor', { value: Object.freeze({ invoke, Channel }) });
})();
