// Scenarios of the service window tests, chosen by the fragment; each ends with `report`.
'use strict';
const { invoke } = window.vexmoor;
const report = (value) => invoke('report', { value: JSON.stringify(value) });
const outcome = (promise) => promise.then((v) => ({ resolved: v }), (e) => ({ rejected: e }));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function link(href, target) {
  const a = document.createElement('a');
  a.href = href;
  if (target) a.target = target;
  a.textContent = href;
  document.body.appendChild(a);
  return a;
}
const click = (element, init = {}) =>
  element.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init }));

const scenarios = {
  async links() {
    click(link('https://vexmoor.net/nuevo', '_blank'));
    click(link('https://vexmoor.net/cuenta'), { ctrlKey: true });
    click(link('mailto:soporte@vexmoor.net', '_blank'));
    // Not taken over:
    click(link('#same'));
    click(link('javascript:void(0)', '_blank'));
    click(link('file:///etc/passwd', '_blank'));
    click(link('https://vexmoor.net/medio'), { button: 1, ctrlKey: true });
    click(link('https://vexmoor.net/alt', '_blank'), { altKey: true });
    const prevented = link('https://vexmoor.net/prevenido', '_blank');
    prevented.addEventListener('click', (event) => event.preventDefault());
    click(prevented);
    await sleep(500);
    report({ at: location.href });
  },
  async opener() {
    const reveal = decodeURIComponent(new URLSearchParams(location.search).get('reveal'));
    report({
      shown: await outcome(invoke('plugin:opener|reveal_item_in_dir', { path: reveal })),
      missing: await outcome(invoke('plugin:opener|reveal_item_in_dir', { path: '/no/such/file.txt' })),
      file: await outcome(invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' })),
      script: await outcome(invoke('plugin:opener|open_url', { url: 'javascript:alert(1)' })),
      blank: await outcome(invoke('plugin:opener|open_url', { url: 'https://vexmoor.net/a b' })),
      web: await outcome(invoke('plugin:opener|open_url', { url: 'https://vexmoor.net/directo' })),
    });
  },
  async alerts() {
    alert('Hola, jugador');
    const yes = confirm('¿Seguro?');
    const no = confirm('¿De verdad?');
    report({ yes, no });
  },
  async picker() {
    const start = decodeURIComponent(new URLSearchParams(location.search).get('start'));
    const args = { directory: true, title: 'Elegí la carpeta', defaultPath: start };
    const chosen = await outcome(invoke('plugin:dialog|open', args));
    const cancelled = await outcome(invoke('plugin:dialog|open', args));
    const missingStart = await outcome(invoke('plugin:dialog|open', { directory: true, defaultPath: '/no/such/folder' }));
    report({ chosen, cancelled, missingStart });
  },
  async clipboard() {
    report(await outcome(invoke('plugin:clipboard-manager|write_text', { text: 'Diagnóstico: ✓ listo' })));
  },
  async refused() {
    report({
      read: await outcome(invoke('plugin:clipboard-manager|read_text', {})),
      resize: await outcome(invoke('plugin:window|set_size', { width: 10, height: 10 })),
      state: await outcome(invoke('plugin:window-state|save_window_state', {})),
    });
  },
};

scenarios.none = () => {};
scenarios.idle = () => {};
scenarios.restart = async () => {
  if (await invoke('restart_once')) invoke('plugin:process|restart', {});
};

scenarios[location.hash.slice(1)]();
