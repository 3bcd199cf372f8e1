// The Settings tab in Chromium, on the shared harness: one screenshot of the window and one of the
// whole view per situation and window size.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { buildFixtures, dist, hostedPage, openBrowser, PAGE, screenshotPath, type Scenario, type Session } from './browser';
import { game as gameRecordOf } from '../src/testing/fixtures';

const sizes = [
  { width: 980, height: 700 },
  { width: 820, height: 580 },
];

const gameRecord = gameRecordOf({ maphack: false });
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

function scenario(state: unknown, more: Partial<Scenario> = {}): Scenario {
  return {
    replies: {
      app_info: { version: '0.2.25' },
      get_state: state,
      get_realm_config: { realm_ip: '10.0.0.5', realm_port: 6112, manifests: { base: 'https://realm.test/base.json' } },
      ping_realm: 42,
      needs_patch: false,
      default_install_path: 'C:\\Users\\ana\\Desktop\\Diablo II Vexmoor',
      detect_installs: [],
      'plugin:updater|check': null,
      ...more.replies,
    },
    failures: more.failures ?? {},
    hold: more.hold ?? [],
  };
}

interface BrowserFakeHost {
  calls: { cmd: string }[];
  fail(cmd: string, failure: unknown): unknown;
  channelOf(cmd: string): { send(message: unknown): unknown };
}

let session: Session;
let hostScript: string;

beforeAll(async () => {
  hostScript = (await buildFixtures()).hostScript;
  session = await openBrowser({ [PAGE]: dist });
});

afterAll(async () => {
  await session?.close();
});

/**
 * Opens the Settings tab at each size, runs `act`, and saves the window (scrolled to `focus`, when
 * given) and the whole view.
 */
async function shoot(name: string, answers: Scenario, act: (page: Page) => Promise<void> = async () => {}, focus?: string) {
  for (const size of sizes) {
    const page = await hostedPage(session, hostScript, answers);
    try {
      await page.setViewportSize(size);
      await page.goto(`${PAGE}/`);
      await page.getByRole('button', { name: 'Ajustes' }).click();
      await page.getByText('0.2.25').waitFor();
      await act(page);
      await page.evaluate(() => document.fonts.ready);
      await page.mouse.move(0, 0);
      const label = `${size.width}x${size.height}`;
      await page.screenshot({ path: screenshotPath(`settings-${name}-${label}-full`), fullPage: true });
      if (focus) await page.locator(focus).first().scrollIntoViewIfNeeded();
      else await page.evaluate(() => window.scrollTo(0, 0));
      await page.screenshot({ path: screenshotPath(`settings-${name}-${label}`) });
      expect(await page.evaluate(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth)).toBe(true);
    } finally {
      await page.close();
    }
  }
  expect(session.problems).toEqual([]);
}

const failureLine = (page: Page, text: string | RegExp) => page.locator('[data-slot="failure"]', { hasText: text });
const FAILURE = '[data-slot="failure"]';

// Two window sizes per test, on a machine shared with builds: more than the default time.
describe('Settings view in Chromium', { timeout: 180000 }, () => {
  it('with a game', async () => {
    await shoot('game', scenario(withGame), async (page) => {
      await page.getByText('C:\\Juegos\\Diablo II\\Game.exe').waitFor();
      expect(await page.getByLabel('Carpeta del juego').inputValue()).toBe('C:\\Juegos\\Diablo II');
    });
  });

  it('without a game, with detected installations', async () => {
    const answers = scenario(noGame, { replies: { detect_installs: ['D:\\Juegos\\Diablo II', 'C:\\Users\\ana\\Desktop\\Diablo II'] } });
    await shoot('no-game', answers, async (page) => {
      await page.getByText('Detectamos una instalación existente:').waitFor();
      expect(await page.getByLabel('Carpeta del juego').inputValue()).toBe('C:\\Users\\ana\\Desktop\\Diablo II Vexmoor');
    });
  });

  it('during an install, before and after the first progress message', async () => {
    const steps = { validate_install_location: null, delete_game: null, add_game: gameRecord };
    await shoot('installing-waiting', scenario(withGame, { replies: steps, hold: ['patch_install'] }), async (page) => {
      await page.getByRole('button', { name: 'Actualizar instalación' }).click();
      await page.getByText('Comparando archivos con el realm…').waitFor();
    });
    await shoot('installing', scenario(withGame, { replies: steps, hold: ['patch_install'] }), async (page) => {
      await page.getByRole('button', { name: 'Actualizar instalación' }).click();
      await page.getByText('Comparando archivos con el realm…').waitFor();
      await page.evaluate(() => {
        (window.vexmoor as unknown as BrowserFakeHost).channelOf('patch_install').send({
          channel: 'base',
          phase: 'download',
          file: 'data/global/excel/armor.txt',
          bytes_done: 1572864,
          bytes_total: 5242880,
          to_download: 3,
          to_delete: 0,
          percent: 0.3,
        });
      });
      await page.getByText('1.5 MB / 5.0 MB').waitFor();
      await page.waitForTimeout(400); // the bar's transition
      expect(await page.getByRole('button', { name: 'Instalando…' }).isDisabled()).toBe(true);
      const calls = await page.evaluate(() => (window.vexmoor as unknown as BrowserFakeHost).calls.map((c) => c.cmd));
      expect(calls.filter((cmd) => /validate|delete_game|add_game|patch_install/.test(cmd))).toEqual([
        'validate_install_location',
        'delete_game',
        'add_game',
        'patch_install',
      ]);
    });
  });

  it('a rejected folder: the three paragraphs on one line', async () => {
    const answers = scenario(noGame, { failures: { validate_install_location: rejection } });
    await shoot(
      'failure-folder',
      answers,
      async (page) => {
        await page.getByRole('button', { name: 'Instalar y parchear' }).click();
        const line = failureLine(page, 'La carpeta elegida');
        await line.waitFor();
        expect(await line.innerText()).toBe(rejection.replace(/\n+/g, ' '));
      },
      FAILURE,
    );
  });

  it('the realm configuration failing', async () => {
    const answers = scenario(withGame, { failures: { get_realm_config: 'network error: connection refused' } });
    await shoot('failure-realm', answers, async (page) => {
      await page
        .getByText('No se pudo contactar al realm (network error: connection refused). Verificá tu conexión e intentá de nuevo.')
        .waitFor();
      expect(await page.getByRole('button', { name: 'Actualizar instalación' }).isDisabled()).toBe(true);
      expect(await page.getByRole('button', { name: 'Lanzar' }).isDisabled()).toBe(true);
    });
  });

  it('a failed safe launch, DEP fix and close', async () => {
    const answers = scenario(withGame, {
      failures: {
        launch_safe: 'launch error: Game.exe not found in C:\\Juegos\\Diablo II',
        apply_dep: 'registry error: acceso denegado',
        kill_game_instances: 'kill error: denied',
      },
    });
    await shoot(
      'failure-compatibility',
      answers,
      async (page) => {
        await page.getByRole('button', { name: 'Lanzar' }).click();
        await page.getByRole('button', { name: 'Aplicar' }).click();
        await page.getByRole('button', { name: 'Cerrar', exact: true }).click();
        await failureLine(page, 'launch error: Game.exe not found').waitFor();
        await failureLine(page, 'No se pudo aplicar el fix. registry error: acceso denegado').waitFor();
        expect(await failureLine(page, 'No se pudieron cerrar').innerText()).toBe('No se pudieron cerrar las instancias.');
      },
      '[aria-label="Compatibilidad"]',
    );
  });

  it('instances left open offer the elevated close', async () => {
    const answers = scenario(withGame, { replies: { kill_game_instances: { terminated: 1, closed_gracefully: 0, remaining: 2 } } });
    await shoot(
      'close-remaining',
      answers,
      async (page) => {
        await page.getByRole('button', { name: 'Cerrar', exact: true }).click();
        await page.getByRole('button', { name: 'Cerrar con permisos de administrador' }).waitFor();
      },
      '[aria-label="Compatibilidad"]',
    );
  });

  it('the three switches failing', async () => {
    const answers = scenario(withGame, { failures: { set_windowed: 'config error: locked', set_auto_patch: 'config error: locked' } });
    await shoot(
      'failure-switches',
      answers,
      async (page) => {
        // An error object carries a message the line adds; a command's text is not shown.
        await page.evaluate(() => (window.vexmoor as unknown as BrowserFakeHost).fail('set_maphack', new Error('the store is busy')));
        await page.getByRole('switch', { name: 'Abrir en ventana' }).click();
        await page.getByRole('switch', { name: 'Cargar BH (maphack)' }).click();
        await page.getByRole('switch', { name: 'Actualizar el juego automáticamente' }).click();
        await failureLine(page, 'the store is busy').waitFor();
        await expect
          .poll(() => page.locator(FAILURE).allInnerTexts())
          .toEqual([
            'No se pudo guardar la preferencia.',
            'No se pudo guardar la preferencia. the store is busy',
            'No se pudo guardar la preferencia.',
          ]);
      },
      '[aria-label="Módulos"]',
    );
  });
});
