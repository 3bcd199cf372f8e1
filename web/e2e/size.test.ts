import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { describe, expect, it } from 'vitest';

import { budgets, formatSizes, pageSizes } from '../scripts/size.mjs';
import { csp, dist } from './browser';

describe('the page build', () => {
  it('stays within its stored-size budget', () => {
    const rows = pageSizes(dist);
    console.log(`Stored (Brotli, quality 11) sizes of dist/:\n${formatSizes(rows)}`);
    expect(rows.map((r) => r.kind).sort()).toEqual(budgets.map((b) => b.kind).sort());
    for (const row of rows) {
      if (row.budget !== null) expect(row.stored, row.file).toBeLessThanOrEqual(row.budget);
    }
  });

  it('writes a document the window can load under its content policy', () => {
    const html = readFileSync(join(dist, 'index.html'), 'utf8');
    const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
    expect(scripts).toHaveLength(1);
    expect(scripts[0]?.[1]).toMatch(/type="module"[^>]*src="\/assets\/index-[a-z0-9]+\.js"/);
    expect(scripts[0]?.[2]).toBe(''); // nothing inline for script-src 'self' to block
    expect(html.match(/<link rel="stylesheet"[^>]*href="\/assets\/index-[a-z0-9]+\.css"/g)).toHaveLength(1);
    expect(html).toMatch(/<html lang="es" class="dark">/);
    expect(html).toContain('<meta charset="UTF-8" />');
    expect(html).toContain('<meta name="viewport" content="width=device-width, initial-scale=1.0" />');
    expect(html).toContain('<title>Vexmoor Launcher</title>');
    expect(html).toMatch(/<body>\s*<div id="app"><\/div>\s*<\/body>/);
    expect(html).not.toMatch(/https?:\/\//);
    expect(csp).toHaveLength(143);
    expect(readdirSync(dist, { recursive: true }).filter((f) => String(f).endsWith('.map'))).toEqual([]);
  });
});
