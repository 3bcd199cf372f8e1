// Runs in a sandboxed frame of another origin and tries every road to native code.
'use strict';
const call = JSON.stringify({ cmd: 'from_frame', args: {} });
try {
  window.webkit.messageHandlers.vexmoor.postMessage({ origin: 'vexmoor://localhost', call });
} catch (e) { /* no handler in this world */ }
document.dispatchEvent(new CustomEvent('vexmoor:call', { detail: `1:${call}` }));
try { window.parent.vexmoor.invoke('from_frame', {}); } catch (e) { /* other origin */ }
window.parent.postMessage('frame-tried', '*');
