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

export default defineConfig<{ ownKeyring: boolean }>({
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
  // Tests that store and remove credentials each get a keyring of their own; the
  // others share the run's.
  projects: [
    { name: 'app', testIgnore: KEYRING_TESTS },
    { name: 'keyring', testMatch: KEYRING_TESTS, use: { ownKeyring: true } },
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
