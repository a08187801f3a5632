// Build, dev-server and unit-test configuration for the Lumeno web UI.
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  // Anchored to this folder so the native build can drive Vite from anywhere.
  root: import.meta.dirname,
  base: '/',
  plugins: [react()],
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
    include: ['core/**/*.test.{ts,tsx}'],
    setupFiles: ['./vitest.setup.ts'],
    restoreMocks: true,
    unstubGlobals: true,
  },
});
