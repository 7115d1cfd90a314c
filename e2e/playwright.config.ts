import { defineConfig } from '@playwright/test';
import { mkdtempSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { join } from 'node:path';
import { CONDITION_MS, TEST_MS } from './budget';

const KEYRING_TESTS = [
  'keys.e2e.ts',
  'settings.e2e.ts',
  'accountSignin.e2e.ts',
  'analysis.e2e.ts',
  'documents.e2e.ts',
  'editor.e2e.ts',
  'review.e2e.ts',
  'prompt.e2e.ts',
  'results.e2e.ts',
  'requestForms.e2e.ts',
];

export default defineConfig({
  testDir: '.',
  testMatch: '*.e2e.ts',
  // A folder of its own for each run, made once and handed to the workers through the
  // environment: runs side by side never clear each other's results.
  outputDir: (process.env.VIRETA_E2E_OUTPUT ??= mkdtempSync(join(tmpdir(), 'vireta-e2e-'))),
  fullyParallel: true,
  // Each worker drives a browser and its own vireta: two on a small machine, half the cores on a larger one.
  workers: Math.max(2, Math.floor(availableParallelism() / 2)),
  timeout: TEST_MS,
  expect: { timeout: CONDITION_MS },
  reporter: [['list'], ['./summaryReporter.ts']],
  // Tests that store and remove API keys share the run's one keyring, so they
  // run one at a time, across files too.
  projects: [
    { name: 'app', testIgnore: KEYRING_TESTS },
    { name: 'keyring', testMatch: KEYRING_TESTS, fullyParallel: false, workers: 1 },
  ],
  use: {
    headless: true,
    actionTimeout: CONDITION_MS,
    navigationTimeout: CONDITION_MS,
    viewport: { width: 1280, height: 800 },
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
  },
});
