// Sends a slow command and, behind it, a change, without waiting; the test closes the window as
// soon as the change has been received.
'use strict';
const { invoke } = window.vexmoor;
const params = new URLSearchParams(location.search);
invoke('needs_patch', { channelUrls: [params.get('manifest')], installRoot: params.get('root') }).catch(() => {});
invoke('set_auto_patch', { autoPatch: true }).catch(() => {});
