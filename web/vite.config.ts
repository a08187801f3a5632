// Build, dev-server and unit-test configuration for the Lumeno web UI.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

// The embedded fonts live at fixed, unhashed paths under /fonts (the entry
// page's style sheet names them), taken from the @fontsource-variable packages.
const FONTS: Readonly<Record<string, string>> = {
  'fonts/inter-latin.woff2': '@fontsource-variable/inter/files/inter-latin-wght-normal.woff2',
  'fonts/plus-jakarta-sans-latin.woff2':
    '@fontsource-variable/plus-jakarta-sans/files/plus-jakarta-sans-latin-wght-normal.woff2',
  'fonts/caveat-latin.woff2': '@fontsource-variable/caveat/files/caveat-latin-wght-normal.woff2',
};

function fontBytes(source: string): Buffer {
  return readFileSync(join(import.meta.dirname, 'node_modules', source));
}

function embeddedFonts(): Plugin {
  return {
    name: 'lumeno-embedded-fonts',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const source = FONTS[(req.url ?? '').slice(1)];
        if (source === undefined) {
          next();
          return;
        }
        res.setHeader('Content-Type', 'font/woff2');
        res.end(fontBytes(source));
      });
    },
    generateBundle() {
      for (const [fileName, source] of Object.entries(FONTS)) {
        this.emitFile({ type: 'asset', fileName, source: fontBytes(source) });
      }
    },
  };
}

export default defineConfig({
  // Anchored to this folder so the native build can drive Vite from anywhere.
  root: import.meta.dirname,
  base: '/',
  plugins: [react(), embeddedFonts()],
  server: {
    // The desktop shell's development build loads this exact origin, so a busy
    // port must fail loudly rather than silently move.
    port: 1420,
    strictPort: true,
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
  },
  test: {
    environment: 'jsdom',
    include: ['{core,screens,upload}/**/*.test.{ts,tsx}'],
    setupFiles: ['./vitest.setup.ts'],
    restoreMocks: true,
    unstubGlobals: true,
  },
});
