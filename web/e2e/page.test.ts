import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import type { Page } from 'playwright-core';

import { buildFixtures, dist, hostedPage, openBrowser, PAGE, screenshotPath, SAMPLE, type Scenario, type Session } from './browser';
import { game as gameRecordOf } from '../src/testing/fixtures';

const game = gameRecordOf();

const frame: Scenario = {
  replies: {
    app_info: { version: '0.2.25' },
    get_state: { games: [game], launch_delay_ms: 1000, auto_patch: false, config_dir: 'C:\\Users\\player\\AppData\\Roaming\\com.brightwell.vexmoorlauncher' },
    get_realm_config: { realm_ip: '10.0.0.5', realm_port: 6112, manifests: { base: 'https://realm.test/base.json' } },
    needs_patch: false,
    ping_realm: 42,
    default_install_path: 'C:\\Users\\player\\Desktop\\Diablo II Vexmoor',
    detect_installs: [],
    'plugin:updater|check': { version: '0.3.0', date: null, body: 'Mejoras de estabilidad y el nuevo parche de temporada.', rid: 1 },
  },
};

const rgb = {
  stone: 'rgb(33, 31, 30)',
  border: 'rgb(91, 64, 61)',
  bronze: 'rgb(194, 156, 109)',
  gold: 'rgb(233, 192, 142)',
  blood: 'rgb(189, 30, 30)',
  bloodTint: 'rgb(255, 180, 171)',
  transparent: 'rgba(0, 0, 0, 0)',
};

type Styles = Record<string, string>;

async function styleOf(page: Page, selector: string, names: string[]): Promise<Styles> {
  return page.locator(selector).first().evaluate((element, keys) => {
    const style = getComputedStyle(element);
    return Object.fromEntries(keys.map((key) => [key, style.getPropertyValue(key)]));
  }, names);
}

/** Computed styles once transitions have settled. */
async function settledStyleOf(page: Page, selector: string, expected: Styles): Promise<void> {
  await expect.poll(() => styleOf(page, selector, Object.keys(expected)), { timeout: 3000 }).toEqual(expected);
}

async function open(page: Page, size: { width: number; height: number }) {
  await page.setViewportSize(size);
  await page.goto(`${PAGE}/`);
  await page.getByText('Nueva versión del launcher disponible:').waitFor();
  await page.evaluate(() => document.fonts.ready);
}

async function noSidewaysOverflow(page: Page): Promise<boolean> {
  return page.evaluate(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth);
}

let session: Session;
let hostScript: string;

beforeAll(async () => {
  const fixtures = await buildFixtures();
  hostScript = fixtures.hostScript;
  session = await openBrowser({ [PAGE]: dist, [SAMPLE]: fixtures.sample });
});

afterAll(async () => {
  await session?.close();
});

describe('the built page in Chromium', () => {
  it('shows the frame on both tabs at 980 x 700 and 820 x 580, without sideways overflow', async () => {
    const page = await hostedPage(session, hostScript, frame);
    for (const size of [
      { width: 980, height: 700 },
      { width: 820, height: 580 },
    ]) {
      await open(page, size);
      const label = `${size.width}x${size.height}`;
      await page.screenshot({ path: screenshotPath(`frame-play-${label}`) });
      expect(await noSidewaysOverflow(page)).toBe(true);
      await page.getByRole('button', { name: 'Ajustes' }).click();
      await expect.poll(() => page.getByRole('button', { name: 'Ajustes' }).getAttribute('aria-current')).toBe('page');
      await page.mouse.move(0, 0);
      await page.screenshot({ path: screenshotPath(`frame-settings-${label}`) });
      expect(await noSidewaysOverflow(page)).toBe(true);
    }
    await open(page, { width: 1920, height: 1080 });
    expect(await noSidewaysOverflow(page)).toBe(true);
    await page.close();
    expect(session.problems).toEqual([]);
  });

  it('loads its two fonts from its own origin and draws the theme', async () => {
    const page = await hostedPage(session, hostScript, frame);
    const fonts: string[] = [];
    page.on('request', (request) => {
      if (request.url().endsWith('.woff2')) fonts.push(new URL(request.url()).pathname.replace(/-[^-]+\.woff2$/, ''));
    });
    await open(page, { width: 980, height: 700 });
    expect(await page.evaluate(() => [document.fonts.check('500 16px "EB Garamond"'), document.fonts.check('16px Montserrat')])).toEqual([true, true]);
    expect(fonts.sort()).toEqual(['/assets/eb-garamond', '/assets/montserrat']);
    expect(await page.evaluate(() => [document.documentElement.lang, document.documentElement.className, document.title])).toEqual(['es', 'dark', 'Vexmoor Launcher']);

    expect(await styleOf(page, 'header h1', ['font-family', 'font-size', 'line-height', 'font-weight', 'letter-spacing', 'text-transform'])).toEqual({
      'font-family': '"EB Garamond", ui-serif, Georgia, serif',
      'font-size': '24px',
      'line-height': '32px',
      'font-weight': '500',
      'letter-spacing': '1.2px',
      'text-transform': 'uppercase',
    });
    expect(await styleOf(page, 'header h1 span', ['color'])).toEqual({ color: rgb.bloodTint });
    expect(await styleOf(page, 'body', ['font-family', 'background-color', 'overflow-x', 'margin'])).toEqual({
      'font-family': 'Montserrat, ui-sans-serif, system-ui, sans-serif',
      'background-color': 'rgb(20, 19, 18)',
      'overflow-x': 'hidden',
      margin: '0px',
    });

    const main = 'button:has-text("Actualizar")';
    const buttonBase = {
      'font-family': '"EB Garamond", ui-serif, Georgia, serif',
      'font-size': '14px',
      'font-weight': '600',
      'letter-spacing': '1.68px',
      'text-transform': 'uppercase',
      height: '40px',
      'border-radius': '0px',
    };
    await settledStyleOf(page, main, {
      ...buttonBase,
      'border-top-width': '2px',
      'border-top-color': rgb.bronze,
      color: rgb.gold,
      'background-image': 'none',
      'box-shadow': 'none',
    });
    await page.hover(main);
    await settledStyleOf(page, main, {
      ...buttonBase,
      'border-top-width': '2px',
      'border-top-color': rgb.blood,
      color: rgb.bloodTint,
      'background-image': 'linear-gradient(rgba(189, 30, 30, 0.25), rgba(189, 30, 30, 0.05))',
      'box-shadow': 'rgba(189, 30, 30, 0.55) 0px 0px 18px -2px',
    });
    expect(await styleOf(page, '[data-slot=update-banner]', ['border-top-color', 'background-color', 'padding-top', 'margin-bottom'])).toEqual({
      'border-top-color': 'rgb(93, 65, 26)',
      'background-color': rgb.stone,
      'padding-top': '16px',
      'margin-bottom': '24px',
    });

    await page.mouse.move(0, 0);
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => {
      const style = getComputedStyle(document.activeElement!);
      return `${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor}`;
    })).toBe(`solid 2px ${rgb.gold}`);
    await page.close();
    expect(session.problems).toEqual([]);
  });

  it('draws cards and badges as the theme says', async () => {
    const page = await session.context.newPage();
    await page.goto(`${SAMPLE}/`);
    await page.evaluate(() => document.fonts.ready);
    expect(await styleOf(page, '[data-testid=card]', ['background-color', 'border-top-width', 'border-top-style', 'border-top-color', 'border-radius', 'box-shadow', 'padding-top', 'padding-bottom', 'row-gap'])).toEqual({
      'background-color': rgb.stone,
      'border-top-width': '1px',
      'border-top-style': 'solid',
      'border-top-color': rgb.border,
      'border-radius': '0px',
      'box-shadow': 'rgba(194, 156, 109, 0.14) 0px 1px 0px 0px inset, rgba(0, 0, 0, 0.5) 0px -1px 0px 0px inset',
      'padding-top': '24px',
      'padding-bottom': '24px',
      'row-gap': '24px',
    });
    expect(await styleOf(page, '[data-testid=card] [data-slot=card-header]', ['padding-left', 'padding-right'])).toEqual({ 'padding-left': '24px', 'padding-right': '24px' });
    expect(await styleOf(page, '[data-testid=card] [data-slot=card-title]', ['font-family', 'font-size', 'line-height', 'font-weight', 'letter-spacing', 'text-transform', 'color'])).toEqual({
      'font-family': '"EB Garamond", ui-serif, Georgia, serif',
      'font-size': '18px',
      'line-height': '18px',
      'font-weight': '600',
      'letter-spacing': '1.44px',
      'text-transform': 'uppercase',
      color: rgb.gold,
    });
    expect(await styleOf(page, '[data-slot=badge][data-kind=success]', ['padding', 'font-size', 'font-weight', 'border', 'border-radius', 'background-color', 'color'])).toEqual({
      padding: '2px 8px',
      'font-size': '12px',
      'font-weight': '500',
      border: `1px solid ${rgb.transparent}`,
      'border-radius': '0px',
      'background-color': 'rgb(0, 95, 70)',
      color: 'rgb(208, 250, 229)',
    });
    expect(await styleOf(page, '[data-slot=badge][data-kind=secondary]', ['background-color', 'color'])).toEqual({ 'background-color': rgb.gold, color: 'rgb(68, 43, 6)' });
    // Pill-shaped, `blood` at 20 % (Chromium reports the mixed colour in oklab).
    const track = await styleOf(page, '[data-slot=progress]', ['border-radius', 'background-color']);
    expect(parseFloat(track['border-radius'] ?? '')).toBeGreaterThan(1e6);
    expect(track['background-color']).toMatch(/^(oklab\(0\.514\d* 0\.171\d* 0\.088\d*|rgba\(189, 30, 30,) \/? ?0\.2\)$/);

    await page.screenshot({ path: screenshotPath('theme'), fullPage: true });
    for (const phase of ['initial', 'diff', 'download', 'verify', 'delete', 'done', 'overflow']) {
      await page.getByTestId(`panel-${phase}`).screenshot({ path: screenshotPath(`panel-${phase}`) });
    }
    await page.close();
    expect(session.problems).toEqual([]);
  });

  it('shows the update banner and, while installing, an overlay that keeps the focus', async () => {
    const page = await hostedPage(session, hostScript, { ...frame, hold: ['plugin:updater|download_and_install'] });
    await open(page, { width: 980, height: 700 });
    await page.locator('[data-slot=update-banner]').screenshot({ path: screenshotPath('update-banner') });
    await page.getByRole('button', { name: 'Actualizar' }).click();
    await page.getByRole('dialog').waitFor();
    await page.evaluate(() => {
      const host = window.vexmoor as unknown as { channelOf(cmd: string): { send(message: unknown): { send(message: unknown): unknown } } };
      host
        .channelOf('plugin:updater|download_and_install')
        .send({ event: 'Started', data: { contentLength: 10485760 } })
        .send({ event: 'Progress', data: { chunkLength: 4194304 } });
    });
    await page.getByText('4.0 MB de 10.0 MB (40%)').waitFor();
    await page.waitForTimeout(400); // the bar's transition
    await page.screenshot({ path: screenshotPath('update-overlay') });
    for (let i = 0; i < 3; i++) await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('role'))).toBe('dialog');
    await page.getByRole('navigation', { name: 'Secciones' }).getByRole('button', { name: 'Jugar' }).click({ timeout: 500, trial: true }).then(
      () => expect.fail('the frame can be clicked through the overlay'),
      () => {},
    );
    await page.close();
    expect(session.problems).toEqual([]);
  });
});
