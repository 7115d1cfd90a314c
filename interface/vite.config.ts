/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { availableParallelism } from 'node:os';

export default defineConfig({
  plugins: [react()],
  base: '/',
  build: {
    outDir: process.env.VIRETA_DIST_DIR || '../dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    target: 'es2022',
  },
  test: {
    environment: 'happy-dom',
    globals: true,
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**'],
    // A loaded machine or one with two cores is slow but not wrong: every
    // test waits on its own conditions, with one generous budget.
    setupFiles: ['./vitest.setup.ts'],
    // vitest's default leaves a core free, which on a 2-core machine is one worker
    // for 160 files that mostly wait on setting up their environment.
    maxWorkers: Math.max(2, availableParallelism() - 1),
    testTimeout: 300_000,
    hookTimeout: 300_000,
  },
});
