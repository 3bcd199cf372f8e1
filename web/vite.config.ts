import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

// Asset names as the program embeds them: "index-<hash>.js", "eb-garamond-<hash>.woff2", …
function assetName(info: { names: string[] }): string {
  const name = info.names[0] ?? '';
  const font = /^(eb-garamond|montserrat)-.*\.woff2$/.exec(name);
  if (font) return `assets/${font[1]}-[hash][extname]`;
  if (name.endsWith('.css')) return 'assets/index-[hash][extname]';
  return 'assets/[name]-[hash][extname]';
}

export default defineConfig({
  plugins: [react(), tailwindcss()],
  build: {
    target: 'es2022',
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: false,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        assetFileNames: assetName,
        hashCharacters: 'base36',
      },
    },
  },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: 'unit',
          environment: 'jsdom',
          include: ['src/**/*.test.{ts,tsx}'],
          setupFiles: ['src/testing/setup.ts'],
        },
      },
      {
        extends: true,
        test: {
          name: 'page',
          environment: 'node',
          include: ['e2e/**/*.test.ts'],
          testTimeout: 60000,
          hookTimeout: 120000,
        },
      },
    ],
  },
});
