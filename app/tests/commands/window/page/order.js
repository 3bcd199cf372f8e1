// Sends a slow command and a quick one without waiting between them, and reports the order in
// which their replies came.
'use strict';
const { invoke } = window.vexmoor;
const port = Number(new URLSearchParams(location.search).get('port'));
const order = [];
const noted = (name) => (value) => order.push({ name, value });
Promise.all([
  invoke('ping_realm', { realmIp: '127.0.0.1', realmPort: port }).then(noted('ping_realm'), noted('ping_realm')),
  invoke('get_state').then(() => order.push({ name: 'get_state' }), noted('get_state')),
]).then(() => invoke('report', { value: JSON.stringify(order) }));
