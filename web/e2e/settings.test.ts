// The Settings tab in Chromium: the built page served with the window's content policy, a fake
// desktop host injected before the page script, one screenshot per situation and window size
// under build/page-screenshots/ of the repository.
import { readFile, mkdir } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, resolve } from 'node:path';

import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const web = resolve(import.meta.dirname, '..');
const dist = join(web, 'dist');
const shots = resolve(web, '..', 'build', 'page-screenshots');
const policy =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; connect-src 'self' http: https:";
const types: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
};

const sizes = [
  { width: 980, height: 700 },
  { width: 820, height: 580 },
];

const gameRecord = {
  id: 'g1',
  location: 'C:\\Juegos\\Diablo II',
  instances: 1,
  override_bh_cfg: false,
  flags: [],
  hd_version: '',
  maphack_version: '',
  windowed: true,
  maphack: false,
};
const withGame = {
  games: [gameRecord],
  launch_delay_ms: 1000,
  auto_patch: true,
  config_dir: 'C:\\Users\\ana\\AppData\\Roaming\\com.brightwell.vexmoorlauncher',
};
const noGame = { ...withGame, games: [], auto_patch: false };
const rejection =
  'La carpeta elegida no permite escribir archivos (¿es una carpeta protegida de Windows?).\n\n' +
  'Elegí una carpeta normal, por ejemplo el Escritorio o Mis Documentos.\n\n' +
  'Detalle: io error: Acceso denegado. (os error 5)';

/** How the fake host answers one command: a value, a failure, or never (with progress messages). */
type Answer = { value: unknown } | { error: string; object?: boolean } | { hold: true; progress?: unknown[] };
type Scenario = Record<string, Answer>;

function scenario(state: unknown, extra: Scenario = {}): Scenario {
  return {
    app_info: { value: { version: '0.2.25' } },
    get_state: { value: state },
    get_realm_config: {
      value: { realm_ip: '10.0.0.5', realm_port: 6112, manifests: { base: 'https://realm.test/base.json' } },
    },
    ping_realm: { value: 42 },
    needs_patch: { value: false },
    default_install_path: { value: 'C:\\Users\\ana\\Desktop\\Diablo II Vexmoor' },
    detect_installs: { value: [] },
    'plugin:updater|check': { value: null },
    ...extra,
  };
}

// Runs in the page before its script: the bridge the desktop host would inject.
function injectHost(answers: Scenario) {
  let nextChannel = 1;
  class Channel {
    id = nextChannel++;
    onend: (count: number) => void = () => {};
    constructor(public onmessage: (message: unknown, index: number) => void = () => {}) {}
    toJSON() {
      return `__CHANNEL__:${this.id}`;
    }
  }
  const log: string[] = [];
  (window as unknown as { hostLog: string[] }).hostLog = log;
  (window as unknown as { vexmoor: unknown }).vexmoor = {
    Channel,
    invoke(cmd: string, args: Record<string, unknown> = {}) {
      log.push(cmd);
      const answer = answers[cmd];
      if (!answer) return Promise.reject(`Command ${cmd} not found`);
      if ('hold' in answer) {
        const channel = args.onEvent as Channel | undefined;
        setTimeout(() => answer.progress?.forEach((message, index) => channel?.onmessage(message, index)), 50);
        return new Promise(() => {});
      }
      if ('error' in answer) return Promise.reject(answer.object ? new Error(answer.error) : answer.error);
      return Promise.resolve(structuredClone(answer.value));
    },
  };
}

let server: Server;
let base: string;
let browser: Browser;

beforeAll(async () => {
  server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    const file = normalize(join(dist, path === '/' ? 'index.html' : path));
    if (!file.startsWith(dist)) return void res.writeHead(404).end();
    readFile(file).then(
      (body) => {
        res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream', 'content-security-policy': policy });
        res.end(body);
      },
      () => res.writeHead(404).end(),
    );
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  await mkdir(shots, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
  await new Promise((done) => server?.close(done));
});

/** Opens the page on the Settings tab at each size, runs `act`, checks and saves a screenshot. */
async function shoot(name: string, answers: Scenario, act: (page: Page) => Promise<void> = async () => {}) {
  for (const size of sizes) {
    const page = await browser.newPage({ viewport: size });
    const problems: string[] = [];
    page.on('console', (message) => {
      // Chromium asks for a favicon the page does not have.
      if (message.type() === 'error' && !message.location().url.endsWith('/favicon.ico')) problems.push(message.text());
    });
    page.on('pageerror', (error) => problems.push(error.message));
    try {
      await page.addInitScript(injectHost, answers);
      await page.goto(base);
      await page.getByRole('button', { name: 'Ajustes' }).click();
      await page.getByText('Acerca de', { exact: true }).waitFor();
      await page.getByText('0.2.25').waitFor();
      await act(page);
      await page.evaluate(() => document.fonts.ready.then(() => window.scrollTo(0, 0)));
      await page.screenshot({ path: join(shots, `settings-${name}-${size.width}x${size.height}.png`), fullPage: true });
      expect(problems).toEqual([]);
    } finally {
      await page.close();
    }
  }
}

const failureLine = (page: Page, text: string | RegExp) => page.locator('[data-slot="failure"]', { hasText: text });

describe('Settings view', () => {
  it('with a game', async () => {
    await shoot('game', scenario(withGame), async (page) => {
      await page.getByText('C:\\Juegos\\Diablo II\\Game.exe').waitFor();
      expect(await page.getByLabel('Carpeta del juego').inputValue()).toBe('C:\\Juegos\\Diablo II');
    });
  });

  it('without a game, with detected installations', async () => {
    const answers = scenario(noGame, { detect_installs: { value: ['D:\\Juegos\\Diablo II', 'C:\\Users\\ana\\Desktop\\Diablo II'] } });
    await shoot('no-game', answers, async (page) => {
      await page.getByText('Detectamos una instalación existente:').waitFor();
      expect(await page.getByLabel('Carpeta del juego').inputValue()).toBe('C:\\Users\\ana\\Desktop\\Diablo II Vexmoor');
    });
  });

  it('during an install, before and after the first progress message', async () => {
    const steps = {
      validate_install_location: { value: null },
      delete_game: { value: null },
      add_game: { value: gameRecord },
    };
    await shoot('installing-waiting', scenario(withGame, { ...steps, patch_install: { hold: true } }), async (page) => {
      await page.getByRole('button', { name: 'Actualizar instalación' }).click();
      await page.getByText('Comparando archivos con el realm…').waitFor();
    });
    const message = {
      channel: 'base',
      phase: 'download',
      file: 'data/global/excel/armor.txt',
      bytes_done: 1572864,
      bytes_total: 5242880,
      to_download: 3,
      to_delete: 0,
      percent: 0.3,
    };
    await shoot('installing', scenario(withGame, { ...steps, patch_install: { hold: true, progress: [message] } }), async (page) => {
      await page.getByRole('button', { name: 'Actualizar instalación' }).click();
      await page.getByText('1.5 MB / 5.0 MB').waitFor();
      expect(await page.getByRole('button', { name: 'Instalando…' }).isDisabled()).toBe(true);
      const log = await page.evaluate(() => (window as unknown as { hostLog: string[] }).hostLog);
      expect(log.filter((cmd) => /validate|delete_game|add_game|patch_install/.test(cmd))).toEqual([
        'validate_install_location',
        'delete_game',
        'add_game',
        'patch_install',
      ]);
    });
  });

  it('a rejected folder: the three paragraphs on one line', async () => {
    await shoot('failure-folder', scenario(noGame, { validate_install_location: { error: rejection } }), async (page) => {
      await page.getByRole('button', { name: 'Instalar y parchear' }).click();
      const line = failureLine(page, 'La carpeta elegida');
      await line.waitFor();
      expect(await line.innerText()).toBe(rejection.replace(/\n+/g, ' '));
    });
  });

  it('the realm configuration failing', async () => {
    await shoot('failure-realm', scenario(withGame, { get_realm_config: { error: 'network error: connection refused' } }), async (page) => {
      await page.getByText('No se pudo contactar al realm (network error: connection refused). Verificá tu conexión e intentá de nuevo.').waitFor();
      expect(await page.getByRole('button', { name: 'Lanzar' }).isDisabled()).toBe(true);
    });
  });

  it('a failed safe launch, DEP fix and close', async () => {
    const answers = scenario(withGame, {
      launch_safe: { error: 'launch error: Game.exe not found in C:\\Juegos\\Diablo II' },
      apply_dep: { error: 'registry error: acceso denegado' },
      kill_game_instances: { error: 'kill error: denied' },
    });
    await shoot('failure-compatibility', answers, async (page) => {
      await page.getByRole('button', { name: 'Lanzar' }).click();
      await page.getByRole('button', { name: 'Aplicar' }).click();
      await page.getByRole('button', { name: 'Cerrar', exact: true }).click();
      await failureLine(page, 'launch error: Game.exe not found').waitFor();
      await failureLine(page, 'No se pudo aplicar el fix. registry error: acceso denegado').waitFor();
      expect(await failureLine(page, 'No se pudieron cerrar las instancias.').innerText()).toBe('No se pudieron cerrar las instancias.');
    });
  });

  it('instances left open offer the elevated close', async () => {
    const answers = scenario(withGame, { kill_game_instances: { value: { terminated: 1, closed_gracefully: 0, remaining: 2 } } });
    await shoot('close-remaining', answers, async (page) => {
      await page.getByRole('button', { name: 'Cerrar', exact: true }).click();
      await page.getByRole('button', { name: 'Cerrar con permisos de administrador' }).waitFor();
    });
  });

  it('the three switches failing', async () => {
    const answers = scenario(withGame, {
      set_windowed: { error: 'config error: locked' },
      set_maphack: { error: 'the store is busy', object: true },
      set_auto_patch: { error: 'config error: locked', object: true },
    });
    await shoot('failure-switches', answers, async (page) => {
      await page.getByRole('switch', { name: 'Abrir en ventana' }).click();
      await page.getByRole('switch', { name: 'Cargar BH (maphack)' }).click();
      await page.getByRole('switch', { name: 'Actualizar el juego automáticamente' }).click();
      await failureLine(page, 'the store is busy').waitFor();
      const lines = await page.locator('[data-slot="failure"]').allInnerTexts();
      expect(lines).toEqual([
        'No se pudo guardar la preferencia.',
        'No se pudo guardar la preferencia. the store is busy',
        'No se pudo guardar la preferencia.',
      ]);
    });
  });
});
