// Stored (Brotli, quality 11, as the program embeds them) sizes of the built page against its
// budget. `npm run size` prints them and fails when a file is over.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';

export const budgets = [
  { kind: 'script', pattern: /^assets\/index-[^/]+\.js$/, budget: 90821 },
  { kind: 'stylesheet', pattern: /^assets\/index-[^/]+\.css$/, budget: 7612 },
  { kind: 'display font', pattern: /^assets\/eb-garamond-[^/]+\.woff2$/, budget: 44340 },
  { kind: 'body font', pattern: /^assets\/montserrat-[^/]+\.woff2$/, budget: 37960 },
  { kind: 'document', pattern: /^index\.html$/, budget: null },
];

function brotliSize(path) {
  try {
    return execFileSync('brotli', ['-q', '11', '-c', '--', path], { maxBuffer: 64 << 20 }).length;
  } catch {
    // No brotli tool: the same stream parameters through zlib.
    return brotliCompressSync(readFileSync(path), {
      params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 24 },
    }).length;
  }
}

function filesUnder(dir) {
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => relative(dir, join(entry.parentPath, entry.name)).split('\\').join('/'))
    .sort();
}

/** One row per file of `dist`: its kind (null when unexpected), raw and stored bytes, budget. */
export function pageSizes(dist) {
  return filesUnder(dist).map((file) => {
    const rule = budgets.find((b) => b.pattern.test(file));
    const path = join(dist, file);
    return {
      file,
      kind: rule?.kind ?? null,
      raw: readFileSync(path).length,
      stored: brotliSize(path),
      budget: rule?.budget ?? null,
    };
  });
}

export function formatSizes(rows) {
  const lines = rows.map((r) => {
    const budget = r.budget === null ? '' : `  budget ${r.budget.toLocaleString('en')}${r.stored > r.budget ? '  OVER' : ''}`;
    return `${(r.kind ?? 'unexpected').padEnd(13)} ${r.file.padEnd(38)} ${String(r.raw).padStart(7)} raw ${String(r.stored).padStart(7)} stored${budget}`;
  });
  return lines.join('\n');
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const dist = fileURLToPath(new URL('../dist', import.meta.url));
  const rows = pageSizes(dist);
  console.log(formatSizes(rows));
  const bad = rows.filter((r) => r.kind === null || (r.budget !== null && r.stored > r.budget));
  process.exit(bad.length ? 1 : 0);
}
