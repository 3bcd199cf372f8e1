// A player's whole road through the real launcher window, driven by WebDriver against a realm on
// loopback. usage: node road.mjs LAUNCHER SHOTS_DIR (run.sh gives it its network and display).
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Gate, Realm, bytes, readJson, waitForPort } from './realm.mjs';
import { Session, until } from './webdriver.mjs';

const [launcherBuild, shots, keys] = process.argv.slice(2);
if (!launcherBuild || !shots || !keys) {
  console.error('usage: road.mjs LAUNCHER SHOTS_DIR KEYS_DIR');
  process.exit(2);
}

const LAUNCH_TEXT = 'platform error: this feature is Windows-only and unavailable on this platform';
const PING_INTERVAL_MS = 10000;
let driverPort = 22010;  // a new one for each driver start, so no port waits in TIME_WAIT
const sha256 = (data) => createHash('sha256').update(data).digest('hex');


// ---- the player's machine: every folder the program uses, and its own copy of the program ----
const root = mkdtempSync(path.join(os.tmpdir(), 'vexmoor-road-'));
const home = path.join(root, 'home');
const appdata = path.join(root, 'appdata');
const launcher = path.join(root, 'programs', 'vexmoor-launcher');
for (const dir of [home, appdata, path.dirname(launcher)]) mkdirSync(dir, { recursive: true });
copyFileSync(launcherBuild, launcher);
const configFile = path.join(appdata, 'com.brightwell.vexmoorlauncher', 'config.json');
const installRoot = path.join(root, 'Juegos', 'Diablo II Vexmoor');

// Slow files: the big archive of the interrupted downloads (1 MiB/s), long enough to be cut
// mid-file; the file whose name the progress panel must show (768 KiB at 128 KiB/s, some 6 s; at
// 1 MiB/s its 0.7 s once went by unpainted), long enough to be painted even when a busy machine
// paints the page seldom.
const BIG = 'data/big.mpq';
const NAMED = 'data/local/Trébol de ñandú.bin';
const realm = new Realm(path.join(root, 'realm'), keys, {
  [`files/base/${BIG}`]: '1m',
  [`files/base/${NAMED}`]: '128k',
});
const env = {
  PATH: process.env.PATH,
  DISPLAY: process.env.DISPLAY,
  XAUTHORITY: process.env.XAUTHORITY ?? '',
  LANG: 'C.UTF-8',
  HOME: home,
  APPDATA: appdata,
  XDG_CONFIG_HOME: path.join(home, '.config'),
  XDG_DATA_HOME: path.join(home, '.local', 'share'),
  XDG_CACHE_HOME: path.join(home, '.cache'),
  XDG_RUNTIME_DIR: path.join(root, 'run'),
};
mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });

// ---- the realm's content: two channels sharing a deprecated path ----
const MiB = 1 << 20;
const base = {
  'Game.exe': bytes(1 * MiB + 123),
  'Patch_D2.mpq': bytes(2 * MiB),
  [NAMED]: bytes(768 * 1024),
  'old/Obsoleto.dll': null,
};
const maps = { 'maps/Mapa del Sur.ds1': bytes(300 * 1024), 'old/Obsoleto.dll': null };

// ---- reporting ----
const figures = {};
let failures = 0;
const stamp = () => performance.now();
function log(line) {
  console.log(`[road ${(performance.now() / 1000).toFixed(1)}s] ${line}`);
}
let session;
async function shot(name) {
  if (!session) return;
  try {
    writeFileSync(path.join(shots, `${name}.png`), await session.screenshot());
  } catch (error) {
    log(`screenshot ${name} failed: ${error.message}`);
  }
}
// ROAD_STEPS=01,02 runs only those (while working on the road; later steps build on earlier ones).
const only = process.env.ROAD_STEPS?.split(',');
async function step(name, body) {
  if (only && !only.some((prefix) => name.startsWith(prefix))) return;
  log(`step ${name}`);
  try {
    await body();
    await shot(name);
    log(`ok ${name}`);
  } catch (error) {
    failures++;
    await shot(`${name}-failed`);
    log(`FAIL ${name}: ${error.stack ?? error}`);
  }
}

// ---- the driver and the program ----
let driver;
function startDriver() {
  driver = spawn('/usr/bin/WebKitWebDriver', [`--port=${driverPort}`, '--host=127.0.0.1'], {
    env,
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  return waitForPort(driverPort, 20000);
}

// The program gets the driver's environment: a change to it needs a new driver.
async function restartDriver(changes) {
  Object.assign(env, changes);
  const exited = new Promise((resolve) => driver.once('exit', resolve));
  driver.kill('SIGTERM');
  await exited;
  driverPort++;
  await startDriver();
}

async function openLauncher() {
  const started = stamp();
  session = await Session.start(
    `http://127.0.0.1:${driverPort}`,
    { alwaysMatch: { 'webkitgtk:browserOptions': { binary: launcher, args: ['--automation'] } } },
    90000,
  );
  await until('the page shell', () => session.run('return document.querySelector("header h1")?.textContent'), 60000, 20);
  return stamp() - started;
}

// One start as the player's: from the driver's start of the program to the page frame (the
// header) and to the Play card, in ms.
async function timedStart() {
  const started = stamp();
  const frame = await openLauncher();
  await until('the Play card', () => session.run('return document.querySelector(\'[data-view="play"]\') !== null'), 90000, 20);
  return { frame, card: stamp() - started };
}

// Closing as the player does, in ms until the process has gone.
// The launcher's windows on the display, as xwininfo lists them (a window gone is destroyed).
const launcherWindows = () => spawnSync('xwininfo', ['-root', '-tree'], { env, encoding: 'utf8' }).stdout
  .split('\n').filter((line) => line.includes('"Vexmoor Launcher"') && /\d+x\d+\+/.test(line));

// How long a close takes: until the window has gone from the display, and until the process has
// ended (after the commands already received, which may take up to 2 s more).
async function timedClose() {
  const started = stamp();
  let window;
  const gone = until('the window gone', () => launcherWindows().length === 0 && (window = stamp() - started), 20000, 10);
  await closeLauncher();
  await gone;
  return { window, process: stamp() - started };
}
const closeTimes = ({ window, process }) => `window gone in ${seconds(window)}, process in ${seconds(process)}`;

// What a start or a close that waited on a stalled realm or download would take at the least (the
// client's 30 s read bound), halved: the road checks that nothing waits, not how fast a loaded
// machine is (the figures are logged).
const WAITED_MS = 15000;

const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The steps below need a game and no automatic patch run (also when run alone).
async function withGame() {
  if (!session) await openLauncher();  // a failed step may have left none
  const state = (await invoke('get_state')).v;
  if (!state?.games?.length) await invoke('add_game', { location: installRoot });
  if (state?.auto_patch) await invoke('set_auto_patch', { autoPatch: false });
}

const gateManifests = (gate) => ({ manifests: { base: gate.url('manifests/base.json'), maps: gate.url('manifests/maps.json') } });

// A bigger base archive published behind the gate, and the launcher restarted until it sees it.
async function reopenWithAChangedBase(gate, size) {
  base['Patch_D2.mpq'] = bytes(size);
  realm.publish('base', base);
  realm.writeConfig(gateManifests(gate));
  await closeLauncher();
  await openLauncher();
  await waitFor('Hay archivos por actualizar.', 60000);
}

async function closeLauncher() {
  await session.end().catch((error) => log(`ending the session: ${error.message}`));
  session = undefined;
  await until('the launcher to exit', () => !running(), 20000);
}

// The program killed as a crash or the task manager ends it: nothing of it runs on.
async function killLauncher() {
  for (const pid of launcherPids()) process.kill(pid, 'SIGKILL');
  await until('the killed launcher to be gone', () => !running(), 20000);
  await session.end().catch(() => {});  // the driver forgets the dead program's session
  session = undefined;
}

// Whether a process of this executable runs (WebKit's children have other names).
const running = () => launcherPids().length > 0;

// ---- reading and pressing in the page ----
// textContent, not innerText: titles are upper-cased by the stylesheet, the texts are not.
const pageText = () => session.run('return document.body.textContent');
const sees = (text) => pageText().then((all) => all.includes(text));
const waitFor = (text, timeoutMs = 30000) => until(`"${text}" in the page`, () => sees(text), timeoutMs);
const waitGone = (text, timeoutMs = 30000) => until(`"${text}" gone from the page`, async () => !(await sees(text)), timeoutMs);

// The enabled button whose text is exactly `label`, as a WebDriver element.
// `scope` narrows it to a part of the page: the tabs and the views share labels ("Jugar").
function button(label, scope = 'body', timeoutMs = 30000) {
  return until(
    `an enabled button "${label}" in ${scope}`,
    () =>
      session.run(
        `return [...document.querySelectorAll(arguments[1] + ' button')].find(b => b.textContent.trim() === arguments[0] && !b.disabled) ?? null`,
        label,
        scope,
      ),
    timeoutMs,
  );
}
const press = async (label, scope, timeoutMs) => session.click(Object.values(await button(label, scope, timeoutMs))[0]);
const tab = (label) => press(label, 'header');
const view = '[data-view]';
const invoke = (name, args = {}) =>
  session.runAsync(
    'const done = arguments[arguments.length - 1]; window.vexmoor.invoke(arguments[0], arguments[1]).then(v => done({ v }), e => done({ e: String(e) }))',
    name,
    args,
  );

// Records every distinct text of the progress panel from now on, so quick phases are not missed.
const watchProgress = () =>
  session.run(`
    window.__progress = [];
    const note = () => {
      const panel = document.querySelector('[data-slot="patch-progress"]');
      const text = panel?.innerText.replace(/\\s+/g, ' ').trim();
      if (text && window.__progress.at(-1) !== text) window.__progress.push(text);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  `);
const progressSeen = () => session.run('return window.__progress ?? []');

function installedAsPublished(channels) {
  for (const files of channels) {
    for (const [file, content] of Object.entries(files)) {
      const target = path.join(installRoot, ...file.split('/'));
      if (content === null) {
        if (existsSync(target)) throw new Error(`${file} is deprecated but still there`);
        continue;
      }
      if (!existsSync(target)) throw new Error(`${file} was not installed`);
      if (sha256(readFileSync(target)) !== sha256(content)) throw new Error(`${file} does not match its digest`);
    }
  }
}

// Every file in the game folder that no manifest lists (a temporary, a lock, anything), with its size.
function strays() {
  const listed = new Set(Object.values(realm.channels).flatMap((manifest) =>
    manifest.files.filter((entry) => !entry.deprecated).map((entry) => entry.path)));
  if (!existsSync(installRoot)) return [];  // no install yet
  return readdirSync(installRoot, { recursive: true })
    .map((name) => ({ file: name.split(path.sep).join('/'), stat: lstatSync(path.join(installRoot, name)) }))
    .filter(({ file, stat }) => !stat.isDirectory() && !listed.has(file))
    .map(({ file, stat }) => ({ file, size: stat.size }));
}
const bytesIn = (files) => files.reduce((sum, { size }) => sum + size, 0);
const described = (files) => `${bytesIn(files)} bytes in ${files.length} file(s)${files.map(({ file, size }) => `, ${file} ${size}`).join('')}`;

function expect(condition, what) {
  if (!condition) throw new Error(what);
}

// ---- the road ----
async function road() {
  await realm.start();
  realm.publish('base', base);
  realm.publish('maps', maps);
  env.VEXMOOR_REALM_CONFIG_URL = `${realm.url}/launcher-config.json`;
  await startDriver();

  const opened = stamp();
  figures['start to the page frame (session request to header shown)'] = await openLauncher();
  await waitFor('Vexmoor Launcher');
  await shot('00-frame');

  await step('01-first-start', async () => {
    await waitFor('Bienvenido a Vexmoor');
    figures['start to the welcome card'] = stamp() - opened;
    await waitFor('Todavía no configuraste tu instalación de Diablo II 1.14d.');
    await waitFor('La cuenta se crea solo por la web — el juego no tiene creación de cuentas. Sin cuenta no podés entrar al realm.');
    await waitFor('Crear cuenta en ');
  });

  await step('02-settings-install', async () => {
    await press('Configurar instalación', view);
    const field = await until('the folder field', () => session.find('#install-location'));
    const fallback = await invoke('default_install_path');
    expect(fallback.v, `default_install_path failed: ${fallback.e}`);
    await until('the default path in the field', async () =>
      (await session.run('return document.querySelector("#install-location").value')) === fallback.v);
    await shot('02a-settings-default-path');
    // An old installation's leftover that the realm now lists as deprecated.
    mkdirSync(path.join(installRoot, 'old'), { recursive: true });
    writeFileSync(path.join(installRoot, 'old', 'Obsoleto.dll'), 'old');
    // Select all and type over it: an emptied field refills with the default path.
    await session.call('POST', `/element/${field}/value`, { text: '\uE009a' });
    await session.call('POST', `/element/${field}/value`, { text: installRoot });
    const typed = await until('the typed folder', () => session.run('return document.querySelector("#install-location").value'));
    expect(typed === installRoot, `the field holds ${JSON.stringify(typed)}`);
    await watchProgress();
    const started = stamp();
    await press('Instalar y parchear', view);
    await until('the waiting line or the panel', async () =>
      (await sees('Comparando archivos con el realm…')) || (await progressSeen()).length > 0);
    await shot('02b-settings-installing');
    await waitFor('Instalación lista para jugar.', 120000);
    figures['install of the fixture (4.3 MiB, two channels)'] = stamp() - started;
    const seen = await progressSeen();
    const phases = [...new Set(seen.map((t) => t.split(' — ')[0].replace(/ \d+%$/, '')))];
    log(`progress panel: ${seen.length} distinct texts, phases ${JSON.stringify(phases)}`);
    // Messages that arrive together are shown as one render, so short phases may go unseen.
    expect(phases.includes('Descargando'), 'the panel showed the download');
    expect(seen.some((t) => /Descargando — \S.* \d+(\.\d)? (KB|MB|B) \/ \d+(\.\d)? (KB|MB|B)$/.test(t)),
      'the panel showed a download with its file name and byte counts');
    expect(seen.some((t) => t.includes(path.posix.basename(NAMED))), 'the panel named the file with a space and accents');
    installedAsPublished([base, maps]);
    const config = readJson(configFile);
    expect(config.games?.length === 1 && config.games[0].location === installRoot,
      `config.json holds the one game: ${JSON.stringify(config.games)}`);
  });

  await step('03-play-up-to-date', async () => {
    await tab('Jugar');
    await until('the online badge with milliseconds', async () => /online · \d+ms/.test(await pageText()));
    await waitFor('Tu instalación está al día.');
  });

  await step('03b-changed-manifest-after-restart', async () => {
    base['Patch_D2.mpq'] = bytes(2 * MiB + 4096);
    realm.publish('base', base);
    await closeLauncher();
    await openLauncher();
    await waitFor('Hay archivos por actualizar.', 60000);
    await shot('03b-needs-update');
    await press('Actualizar', view);
    const started = stamp();
    await waitFor('Tu instalación está al día.', 120000);
    figures['update of one changed file (2 MiB) and the re-check'] = stamp() - started;
    installedAsPublished([base, maps]);
  });

  await step('03c-auto-patch-after-restart', async () => {
    await tab('Ajustes');
    await switchTo('Actualizaciones', true);
    maps['maps/Mapa del Sur.ds1'] = bytes(310 * 1024);
    realm.publish('maps', maps);
    await closeLauncher();
    const started = stamp();
    await openLauncher();
    await until('the automatic patch run', async () => (await sees('Descargando')) || (await sees('Tu instalación está al día.')), 60000);
    await waitFor('Tu instalación está al día.', 120000);
    figures['restart to an automatically patched installation'] = stamp() - started;
    installedAsPublished([base, maps]);
  });

  await step('04-play-on-linux', async () => {
    await press('Jugar', view);
    await waitFor(LAUNCH_TEXT);
  });

  await step('05-realm-offline-and-back', async () => {
    await realm.closeGamePort();
    await until('the offline badge', async () => (await pageText()).includes('offline'), PING_INTERVAL_MS + 15000);
    await waitFor(`Sin conexión con el servidor (127.0.0.1:${realm.gamePort}). Verificá que esté encendido e intentá de nuevo.`);
    await shot('05a-offline');
    await realm.openGamePort();
    await waitFor('El servidor volvió a estar online.', PING_INTERVAL_MS + 15000);
    const back = stamp();
    await shot('05b-back-online');
    await waitGone('El servidor volvió a estar online.', 15000);
    const shown = stamp() - back;
    expect(shown > 4500, `the back-online line stayed ${Math.round(shown)} ms`);
  });

  await step('07-second-start', async () => {
    const before = await session.call('GET', '/window/handles');
    const second = spawnSync(launcher, [], { env, timeout: 30000, encoding: 'utf8' });
    expect(second.status === 0, `the second start exited with ${second.status}: ${second.stderr}`);
    const after = await session.call('GET', '/window/handles');
    expect(after.length === 1 && before.length === 1, 'one window');
    await waitFor('Jugar');
  });

  await step('08-settings-switches', async () => {
    await tab('Ajustes');
    for (const [card, key] of [['Pantalla', 'windowed'], ['Módulos', 'maphack'], ['Actualizaciones', 'auto_patch']]) {
      const before = readJson(configFile);
      const stored = key === 'auto_patch' ? before.auto_patch : before.games[0][key];
      await switchTo(card, !stored);
      const afterwards = readJson(configFile);
      const now = key === 'auto_patch' ? afterwards.auto_patch : afterwards.games[0][key];
      expect(now === !stored, `${card}: config.json ${key} is ${now}`);
    }
    await press('Copiar', view);
    await waitFor('Copiado');
    const copied = spawnSync('xclip', ['-o', '-selection', 'clipboard'], { env, encoding: 'utf8', timeout: 10000 });
    const lines = copied.stdout.split('\n');
    expect(lines.length === 7 && lines[0].startsWith('Launcher: ') && lines[2] === `Instalación: ${installRoot}`,
      `the clipboard holds the seven diagnostics lines: ${JSON.stringify(copied.stdout)}`);
  });

  await step('09-failures', async () => {
    await tab('Ajustes');
    const failure = (what) =>
      until(`the failure line (${what})`, () => session.run('return document.querySelector(\'[data-slot="failure"]\')?.textContent || null'), 60000);
    const fails = async (label, what) => {
      await press(label, view);
      const text = await failure(what);
      log(`failure line, ${what}: ${JSON.stringify(text)}`);
      await shot(`09-failure-${what}`);
      return text;
    };

    realm.remove('manifests/maps.json');
    expect((await fails('Verificar archivos', 'manifest-404')).includes('404'), 'the line names the 404');
    realm.publish('maps', maps);

    // The server's file no longer matches the digest its manifest lists.
    realm.write('files/base/Game.exe', bytes(4096));
    rmSync(path.join(installRoot, 'Game.exe'));
    expect((await fails('Verificar archivos', 'digest-mismatch')).includes('Game.exe'), 'the line names the file');
    realm.write('files/base/Game.exe', base['Game.exe']);

    // A folder under a file cannot be made, even by root (which may write anywhere else).
    const blocked = path.join(root, 'not-a-folder');
    writeFileSync(blocked, '');
    const field = await session.find('#install-location');
    await session.call('POST', `/element/${field}/value`, { text: '\uE009a' });
    await session.call('POST', `/element/${field}/value`, { text: path.join(blocked, 'Diablo II') });
    await fails('Actualizar instalación', 'unwritable-folder');
    expect(readJson(configFile).games[0].location === installRoot, 'the stored game stays');

    await realm.stopNginx();
    await closeLauncher();
    await openLauncher();
    await tab('Ajustes');
    const line = await until('the realm configuration failure', async () =>
      (await pageText()).match(/No se pudo contactar al realm \(.+?\)\. Verificá tu conexión e intentá de nuevo\./)?.[0], 60000);
    log(`realm configuration unreachable: ${JSON.stringify(line)}`);
    await realm.startNginx();
  });

  // The realm stalls: every command that fetches waits on it, and the window does not.
  await step('10-stalled-realm', async () => {
    await withGame();
    await closeLauncher();
    const gate = new Gate(realm.www);
    await gate.start();
    gate.holdMs = 40000;
    const realmConfig = env.VEXMOOR_REALM_CONFIG_URL;
    try {
      for (const what of ['configuration', 'manifests']) {
        const stalledConfig = what === 'configuration';
        await restartDriver({ VEXMOOR_REALM_CONFIG_URL: stalledConfig ? gate.url('launcher-config.json') : realmConfig });
        if (!stalledConfig) realm.writeConfig(gateManifests(gate));
        for (const kind of ['accept', 'head']) {
          gate.mode = kind;
          const { frame, card } = await timedStart();
          if (what === 'manifests') await waitFor('Verificando contra el realm…', WAITED_MS);
          // The card may paint a moment before its badge.
          const badge = await until('the realm badge', () =>
            session.run('return document.querySelector(\'[data-view="play"] [data-slot="badge"]\')?.textContent'), WAITED_MS);
          await shot(`10-stalled-${what}-${kind}`);
          const closed = await timedClose();
          log(`stalled ${what} (${kind}): frame ${seconds(frame)}, Play card ${seconds(card)}, closed: ${closeTimes(closed)}`);
          expect(card < WAITED_MS, `the Play card came ${seconds(card)} after the start`);
          // While the configuration loads the ping cannot be sent; a stalled check may follow a ping.
          if (stalledConfig) expect(badge === 'online', `the badge reads online without a number: ${JSON.stringify(badge)}`);
          expect(closed.window < WAITED_MS, `the window stayed ${seconds(closed.window)} after the close`);
          expect(closed.process < WAITED_MS, `closing took ${seconds(closed.process)}`);
        }
      }
    } finally {
      if (session) await closeLauncher();
      gate.stop();
      realm.writeConfig();
      await restartDriver({ VEXMOOR_REALM_CONFIG_URL: realmConfig });
    }
    await openLauncher();
  });

  // A manifest server that never answers: the install fails at the read bound with the client's
  // text, and the next press works once the server answers again.
  await step('11-read-bound', async () => {
    await withGame();
    const gate = new Gate(realm.www);
    await gate.start();
    try {
      await reopenWithAChangedBase(gate, 2 * MiB + 8192);
      gate.mode = 'accept';
      const started = stamp();
      await press('Actualizar', view);
      await waitFor('timed out reading response', 60000);
      const failed = stamp() - started;
      const line = (await pageText()).match(/patch error: [^]*?timed out reading response/)?.[0];
      log(`read bound: failed after ${seconds(failed)}: ${JSON.stringify(line)}`);
      await shot('11a-read-bound');
      expect(failed > 29000 && failed < 45000, `the install failed after ${seconds(failed)}`);
      expect(line?.includes(': Network Error: timed out reading response'), 'the failure line is the client\'s time-out text');
      gate.mode = 'open';
      await press('Actualizar', view);
      await waitFor('Tu instalación está al día.', 120000);
      installedAsPublished([base, maps]);

      // Closing while an install waits on the stalled server ends the program at once.
      await reopenWithAChangedBase(gate, 2 * MiB + 12288);
      gate.mode = 'accept';
      await press('Actualizar', view);
      await until('the install under way', () => session.run('return document.querySelector(\'[data-slot="patch-progress"]\') !== null'));
      const closed = await timedClose();
      log(`closing during a stalled install: ${closeTimes(closed)}`);
      expect(closed.process < WAITED_MS, `closing took ${seconds(closed.process)}`);
    } finally {
      if (session) await closeLauncher();
      gate.stop();
      realm.writeConfig();
    }
    await openLauncher();
  });

  // Start figures, median of five starts, with the realm answering and with its configuration stalled.
  await step('12-start-figures', async () => {
    await withGame();
    await closeLauncher();
    const gate = new Gate(realm.www);
    await gate.start();
    gate.mode = 'accept';
    gate.holdMs = 40000;
    const realmConfig = env.VEXMOOR_REALM_CONFIG_URL;
    try {
      for (const stalled of [false, true]) {
        if (stalled) await restartDriver({ VEXMOOR_REALM_CONFIG_URL: gate.url('launcher-config.json') });
        const frames = [], cards = [], closes = [];
        for (let i = 0; i < 5; i++) {
          const { frame, card } = await timedStart();
          frames.push(frame);
          cards.push(card);
          closes.push((await timedClose()).process);
        }
        const realmState = stalled ? 'stalled realm' : 'normal realm';
        log(`${realmState}: frames ${frames.map(seconds)}, cards ${cards.map(seconds)}, closes ${closes.map(seconds)}`);
        figures[`start to the page frame, median of 5, ${realmState}`] = median(frames);
        figures[`start to the first Play card, median of 5, ${realmState}`] = median(cards);
        figures[`closing to the process gone, median of 5, ${realmState}`] = median(closes);
      }
    } finally {
      if (session) await closeLauncher();
      gate.stop();
      await restartDriver({ VEXMOOR_REALM_CONFIG_URL: realmConfig });
    }
    await openLauncher();
  });

  // Downloads cut short as a player's are: the window closed mid-file, then the program killed
  // mid-file three times in a row. The patch after them leaves the manifest's files and nothing else.
  await step('13-interrupted-downloads', async () => {
    await withGame();
    log(`before: beyond the manifest ${described(strays())}`);
    base[BIG] = bytes(3 * MiB);
    realm.publish('base', base);
    const leftBy = new Map();  // a stray file → the cut that left it
    try {
      for (const cut of ['close', 'kill 1', 'kill 2', 'kill 3']) {
        if (session) await closeLauncher();
        await openLauncher();
        await waitFor('Hay archivos por actualizar.', 60000);
        await press('Actualizar', view);
        const partial = await until(`${BIG} part-way down`, () => strays().find(({ file, size }) =>
          file.startsWith(`${BIG}.tmp.`) && !leftBy.has(file) && size > 0 && size < base[BIG].length), 30000, 20);
        if (cut === 'close') {
          const closed = await timedClose();
          log(`closing during a download: ${closeTimes(closed)}`);
          expect(closed.process < WAITED_MS, `closing took ${seconds(closed.process)}`);
        } else {
          await killLauncher();
        }
        const left = strays();
        for (const { file } of left) if (!leftBy.has(file)) leftBy.set(file, cut);
        log(`after the ${cut} (${partial.file} at ${partial.size} bytes): beyond the manifest ${described(left)}`);
      }
      await openLauncher();
      await waitFor('Hay archivos por actualizar.', 60000);
      await press('Actualizar', view);
      await waitFor('Tu instalación está al día.', 60000);
    } finally {
      if (!session) await openLauncher();
    }
    const left = strays();
    log(`after the patch: beyond the manifest ${described(left)}`);
    log(`bytes left after three kills and a patch: ${bytesIn(left.filter(({ file }) => leftBy.get(file)?.startsWith('kill')))}`);
    expect(left.length === 0, `the game folder holds more than the manifest's files: ${described(left)}`);
    installedAsPublished([base, maps]);
  });

  // Last: the restarted program is no longer the driver's, so nothing can be driven after it.
  await step('06-launcher-update', async () => {
    realm.publishUpdate('0.2.26', readFileSync(launcherBuild), 'Arreglos y mejoras');
    await closeLauncher();
    await openLauncher();
    await session.call('POST', '/window/rect', { width: 1040, height: 760 });
    log(`update check: ${JSON.stringify(await invoke('plugin:updater|check'))}`);
    const banner = '[data-slot="update-banner"]';
    await waitFor('Nueva versión del launcher disponible: v0.2.26', 60000);
    await shot('06a-update-banner');
    const before = statSync(launcher).ino;
    const [first] = launcherPids();
    await session.run(`
      window.__overlay = [];
      new MutationObserver(() => {
        const text = document.querySelector('[data-slot="update-overlay"]')?.textContent;
        if (text && window.__overlay.at(-1) !== text) window.__overlay.push(text);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
    // Only the banner's button: after a restart the new version is what runs, so offer no more.
    await press('Actualizar', banner);
    await button('Reiniciar', 'body', 120000);
    const overlay = await session.run('return window.__overlay');
    log(`update overlay: ${overlay.length} texts, last ${JSON.stringify(overlay.at(-1))}`);
    expect(overlay.some((t) => /\d+(\.\d)? (B|KB|MB) de \d+(\.\d)? (B|KB|MB) \(\d+%\)/.test(t)),
      'the overlay showed bytes and a percentage');
    await shot('06b-update-installed');
    expect(statSync(launcher).ino !== before, 'the executable was replaced');
    realm.publishUpdate('0.2.25', readFileSync(launcherBuild), null);
    // The program ends under the click, so the driver may answer it with an error.
    await press('Reiniciar').catch((error) => log(`the restart click: ${error.message}`));
    session = undefined;  // the new program is nobody's session
    const next = await until('one new launcher process', () => {
      const pids = launcherPids().filter((pid) => pid !== first);
      return pids.length === 1 && !launcherPids().includes(first) ? pids[0] : null;
    }, 60000);
    const exe = readlinkSync(`/proc/${next}/exe`);
    try {
      expect(!exe.endsWith(' (deleted)') && statSync(`/proc/${next}/exe`).ino === statSync(launcher).ino,
        `the new process runs the replaced executable, not ${exe}`);
      const windows = await until('its window', () => {
        const found = launcherWindows();
        return found.length ? found : null;
      }, 60000);
      log(`windows after the restart: ${JSON.stringify(windows)}`);
      expect(windows.length === 1, 'one window');
      expect(windows[0].includes('1040x760'), 'the window kept its size');
      // Nobody drives the new program: its picture comes from the X server, once it has painted.
      const picture = path.join(shots, '06c-restarted.png');
      await until('the restarted window painted', () => {
        spawnSync('import', ['-window', 'root', picture], { env });
        const mean = spawnSync('convert', [picture, '-format', '%[fx:mean]', 'info:'], { encoding: 'utf8' }).stdout;
        return Number(mean) > 0.02 && Number(mean) < 0.5;  // the dark page, not an empty screen or a blank view
      }, 30000, 500);
    } finally {
      process.kill(next, 'SIGTERM');
      await until('the restarted launcher to exit', () => !launcherPids().includes(next), 20000);
    }
  });

  if (session) await closeLauncher();
}

function launcherPids() {
  const found = spawnSync('pgrep', ['-f', '-x', `${launcher}( .*)?`], { encoding: 'utf8' });
  return found.stdout.split('\n').filter(Boolean).map(Number);
}

// Flips the switch of a Settings card to `on` and waits until the page shows the stored value.
async function switchTo(card, on) {
  const selector = `[aria-label="${card}"] [role="switch"]`;
  const state = () => session.run(`return document.querySelector(arguments[0])?.getAttribute('aria-checked')`, selector);
  await until(`the ${card} switch`, async () => (await state()) !== null && (await state()) !== undefined);
  if ((await state()) === String(on)) return;
  await session.click(await session.find(selector));
  await until(`the ${card} switch at ${on}`, async () => (await state()) === String(on) &&
    (await session.run('return !document.querySelector(arguments[0]).disabled', selector)));
}

rmSync(shots, { recursive: true, force: true });
mkdirSync(shots, { recursive: true });
const deadline = setTimeout(() => {
  log('FAIL: the road took longer than 8 minutes');
  cleanup();
  process.exit(1);
}, 8 * 60 * 1000);

function cleanup() {
  driver?.kill('SIGTERM');
  realm.stop();
}

try {
  await road();
} catch (error) {
  failures++;
  await shot('road-failed');
  log(`FAIL: ${error.stack ?? error}`);
} finally {
  clearTimeout(deadline);
  if (session) await session.end().catch(() => {});
  cleanup();
}
for (const [what, ms] of Object.entries(figures)) log(`figure: ${what}: ${(ms / 1000).toFixed(2)} s`);
// WebKit's helper processes linger for a moment after the program and may still write their caches.
if (failures === 0) rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 300 });
else log(`left the run's folders in ${root}`);
log(failures === 0 ? 'the road passed' : `${failures} step(s) failed`);
process.exit(failures === 0 ? 0 : 1);
