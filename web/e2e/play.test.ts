// The Play view in Chromium: the built page served from dist/ under the window's content policy,
// with an in-page host answering the commands, screenshotted at the window's two usual sizes.
import { mkdirSync, readFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, resolve } from 'node:path';

import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const dist = resolve(import.meta.dirname, '../dist');
const shots = resolve(import.meta.dirname, '../../build/page-screenshots');

const policy =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; connect-src 'self' http: https:";

const types: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
};

function serveDist(): Promise<Server> {
  const server = createServer((request, response) => {
    const path = new URL(request.url ?? '/', 'http://page').pathname;
    // Chromium asks for an icon on its own; the web view of the window does not.
    if (path === '/favicon.ico') return void response.writeHead(204).end();
    const file = normalize(join(dist, path === '/' ? 'index.html' : path));
    if (!file.startsWith(dist)) return void response.writeHead(404).end();
    try {
      const body = readFileSync(file);
      response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream', 'Content-Security-Policy': policy });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

interface Scene {
  replies: Record<string, unknown>;
  /** A progress message sent once `patch_install` is called; the run then never ends. */
  patchProgress?: unknown;
}

// Runs in the page before its script: the bridge the desktop host would inject.
function installHost(scene: Scene) {
  const channels = new Map<number, { onmessage: (m: unknown, i: number) => void }>();
  let next = 1;
  class Channel {
    id = next++;
    onmessage: (m: unknown, i: number) => void = () => {};
    onend: (n: number) => void = () => {};
    constructor() {
      channels.set(this.id, this);
    }
    toJSON() {
      return `__CHANNEL__:${this.id}`;
    }
  }
  const invoke = (cmd: string, args: Record<string, unknown> = {}) => {
    if (cmd === 'patch_install' && scene.patchProgress) {
      const id = Number(String(JSON.parse(JSON.stringify(args)).onEvent).replace('__CHANNEL__:', ''));
      setTimeout(() => channels.get(id)?.onmessage(scene.patchProgress, 0), 10);
      return new Promise(() => {});
    }
    if (cmd in scene.replies) return Promise.resolve(structuredClone(scene.replies[cmd]));
    return Promise.reject(`Command ${cmd} not found`);
  };
  Object.defineProperty(window, 'vexmoor', { value: { invoke, Channel } });
}

const game = {
  id: 'g1',
  location: 'C:\\Juegos\\Diablo II',
  instances: 1,
  override_bh_cfg: false,
  flags: [],
  hd_version: '',
  maphack_version: '',
  windowed: true,
  maphack: true,
};
const base = {
  get_state: { games: [game], launch_delay_ms: 1000, auto_patch: false, config_dir: 'C:\\Users\\player\\AppData\\Roaming\\vexmoor' },
  get_realm_config: {
    realm_ip: '10.0.0.5',
    realm_port: 6112,
    manifests: { base: 'https://realm.test/base.json' },
    launcher_version: null,
    launcher_download_url: null,
  },
  needs_patch: false,
  ping_realm: 42,
  'plugin:updater|check': null,
};

const scenes: Record<string, { scene: Scene; ready: string }> = {
  'welcome': { scene: { replies: { ...base, get_state: { ...base.get_state, games: [] } } }, ready: 'Configurar instalación' },
  'online': { scene: { replies: base }, ready: 'Tu instalación está al día.' },
  'offline': { scene: { replies: { ...base, ping_realm: null, needs_patch: true } }, ready: 'Sin conexión con el servidor' },
  'patching': {
    scene: {
      replies: { ...base, needs_patch: true, get_state: { ...base.get_state, auto_patch: true } },
      patchProgress: {
        channel: 'base',
        phase: 'download',
        file: 'data/global/excel/weapons.txt',
        bytes_done: 1.5 * 1048576,
        bytes_total: 5 * 1048576,
        to_download: 3,
        to_delete: 0,
        percent: 0.3,
      },
    },
    ready: '1.5 MB / 5.0 MB',
  },
};

const sizes = [
  { width: 980, height: 700 },
  { width: 820, height: 580 },
];

describe('Play view in Chromium', () => {
  let server: Server;
  let browser: Browser;
  let origin: string;

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    server = await serveDist();
    origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  });

  afterAll(async () => {
    await browser?.close();
    await new Promise((done) => server?.close(done));
  });

  async function open(scene: Scene, size: (typeof sizes)[number]): Promise<{ page: Page; problems: string[] }> {
    const page = await browser.newPage({ viewport: size });
    const problems: string[] = [];
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(message.text());
    });
    page.on('pageerror', (error) => problems.push(error.message));
    page.on('request', (request) => {
      if (!request.url().startsWith(origin)) problems.push(`request to ${request.url()}`);
    });
    await page.addInitScript(installHost, scene);
    await page.goto(origin);
    return { page, problems };
  }

  for (const [name, { scene, ready }] of Object.entries(scenes)) {
    for (const size of sizes) {
      it(`${name} at ${size.width} x ${size.height}`, async () => {
        const { page, problems } = await open(scene, size);
        try {
          await page.getByText(ready).first().waitFor();
          await page.evaluate(() => document.fonts.ready);
          // Let the progress bar's transition and the icons settle.
          await page.waitForTimeout(400);
          await page.screenshot({ path: join(shots, `play-${name}-${size.width}x${size.height}.png`) });
          expect(problems).toEqual([]);
        } finally {
          await page.close();
        }
      });
    }
  }
});
