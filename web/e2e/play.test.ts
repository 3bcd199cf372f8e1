// The Play view in Chromium at the window's two usual sizes: both layouts, the realm up and down,
// and an automatic patch run on its way.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { buildFixtures, dist, hostedPage, openBrowser, PAGE, screenshotPath, type Scenario, type Session } from './browser';
import { game as gameRecordOf } from '../src/testing/fixtures';

const game = gameRecordOf();
const state = { games: [game], launch_delay_ms: 1000, auto_patch: false, config_dir: 'C:\\Users\\player\\AppData\\Roaming\\vexmoor' };
const replies = {
  get_state: state,
  get_realm_config: { realm_ip: '10.0.0.5', realm_port: 6112, manifests: { base: 'https://realm.test/base.json' } },
  needs_patch: false,
  ping_realm: 42,
  'plugin:updater|check': null,
};
const download = {
  channel: 'base',
  phase: 'download',
  file: 'data/global/excel/weapons.txt',
  bytes_done: 1.5 * 1048576,
  bytes_total: 5 * 1048576,
  to_download: 3,
  to_delete: 0,
  percent: 0.3,
};

interface Scene {
  scenario: Scenario;
  /** A text that shows once the scene is complete. */
  ready: string;
  /** Progress sent on the (held) patch run's channel. */
  progress?: unknown;
}

const scenes: Record<string, Scene> = {
  welcome: { scenario: { replies: { ...replies, get_state: { ...state, games: [] } } }, ready: 'Configurar instalación' },
  online: { scenario: { replies }, ready: 'Tu instalación está al día.' },
  offline: { scenario: { replies: { ...replies, ping_realm: null, needs_patch: true } }, ready: 'Hay archivos por actualizar.' },
  patching: {
    scenario: { replies: { ...replies, needs_patch: true, get_state: { ...state, auto_patch: true } }, hold: ['patch_install'] },
    ready: '1.5 MB / 5.0 MB',
    progress: download,
  },
};

const sizes = [
  { width: 980, height: 700 },
  { width: 820, height: 580 },
];

let session: Session;
let hostScript: string;

beforeAll(async () => {
  hostScript = (await buildFixtures()).hostScript;
  session = await openBrowser({ [PAGE]: dist });
});

afterAll(async () => {
  await session?.close();
});

async function show(page: Page, scene: Scene) {
  await page.goto(`${PAGE}/`);
  if (scene.progress) {
    await page.getByText('Comparando archivos con el realm…').waitFor();
    await page.evaluate((message) => {
      const host = window.vexmoor as unknown as { channelOf(cmd: string): { send(message: unknown): unknown } };
      host.channelOf('patch_install').send(message);
    }, scene.progress);
  }
  await page.getByText(scene.ready).first().waitFor();
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(400); // the progress bar's transition
}

describe('the Play view in Chromium', () => {
  for (const [name, scene] of Object.entries(scenes)) {
    it(`${name} at 980 x 700 and 820 x 580, without sideways overflow`, async () => {
      const page = await hostedPage(session, hostScript, scene.scenario);
      for (const size of sizes) {
        await page.setViewportSize(size);
        await show(page, scene);
        await page.screenshot({ path: screenshotPath(`play-${name}-${size.width}x${size.height}`) });
        expect(await page.evaluate(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth)).toBe(true);
      }
      await page.close();
      expect(session.problems).toEqual([]);
    });
  }
});
