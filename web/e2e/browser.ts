// Chromium (Debian's, driven by playwright-core) on the built page: files served from a folder
// under the window's content policy, the fake host injected, errors and policy violations kept.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';

import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { build } from 'vite';

export const web = resolve(import.meta.dirname, '..');
export const dist = join(web, 'dist');
export const screenshots = resolve(web, '..', 'build', 'page-screenshots');
const work = resolve(web, '..', 'build', 'page-e2e');

export const csp =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; connect-src 'self' http: https:";

export const PAGE = 'http://vexmoor.localhost';
export const SAMPLE = 'http://sample.localhost';

const types: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.svg': 'image/svg+xml',
};

/** Builds the fake host script and the sample page (the page itself is built by `npm test`). */
export async function buildFixtures(): Promise<{ hostScript: string; sample: string }> {
  if (!existsSync(join(dist, 'index.html'))) throw new Error('the page is not built: run npm run build');
  const sample = join(work, 'sample');
  const quiet = { logLevel: 'warn' as const, configFile: join(web, 'vite.config.ts') };
  await build({
    logLevel: 'warn',
    configFile: false,
    build: {
      outDir: join(work, 'host'),
      emptyOutDir: true,
      lib: { entry: join(web, 'e2e/browserHost.ts'), formats: ['iife'], name: 'browserHost', fileName: () => 'host.js' },
    },
  });
  await build({
    ...quiet,
    root: join(web, 'e2e/sample'),
    build: { outDir: sample, emptyOutDir: true },
  });
  return { hostScript: readFileSync(join(work, 'host', 'host.js'), 'utf8'), sample };
}

export interface Session {
  context: BrowserContext;
  /** Console errors, page errors, policy violations and requests that left the page's origin. */
  problems: string[];
  close(): Promise<void>;
}

export async function openBrowser(roots: Record<string, string>): Promise<Session> {
  const profile = mkdtempSync(join(tmpdir(), 'page-e2e-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    viewport: { width: 980, height: 700 },
  });
  const problems: string[] = [];
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    const root = roots[url.origin];
    if (!root) {
      problems.push(`request to another origin: ${url.href}`);
      return route.abort();
    }
    const file = join(root, url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname));
    if (!file.startsWith(root) || !existsSync(file)) return route.fulfill({ status: 404, body: 'not found' });
    return route.fulfill({
      status: 200,
      body: readFileSync(file),
      contentType: types[extname(file)] ?? 'application/octet-stream',
      headers: { 'Content-Security-Policy': csp },
    });
  });
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`content policy violation: ${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  context.on('page', (page) => watch(page, problems));
  return {
    context,
    problems,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

function watch(page: Page, problems: string[]) {
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
}

export interface Scenario {
  replies: Record<string, unknown>;
  failures?: Record<string, unknown>;
  hold?: string[];
}

/** A new page whose fake host answers as `scenario` says. */
export async function hostedPage(session: Session, hostScript: string, scenario: Scenario): Promise<Page> {
  const page = await session.context.newPage();
  watch(page, session.problems);
  await page.addInitScript({ content: hostScript });
  await page.addInitScript((s: Scenario) => {
    type Fake = {
      reply(cmd: string, value: unknown): Fake;
      fail(cmd: string, failure: unknown): Fake;
      hold(cmd: string): unknown;
    };
    const FakeHost = (window as unknown as { __FakeHost: new () => Fake }).__FakeHost;
    const host = new FakeHost();
    for (const [cmd, value] of Object.entries(s.replies)) host.reply(cmd, value);
    for (const [cmd, failure] of Object.entries(s.failures ?? {})) host.fail(cmd, failure);
    for (const cmd of s.hold ?? []) host.hold(cmd);
    Object.defineProperty(window, 'vexmoor', { value: host });
  }, scenario);
  return page;
}

export function screenshotPath(name: string): string {
  mkdirSync(screenshots, { recursive: true });
  return join(screenshots, `${name}.png`);
}
