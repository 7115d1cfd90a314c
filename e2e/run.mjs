#!/usr/bin/env node
// Runs the end-to-end suite: Playwright in Debian's Chromium against `vireta --serve`.
// Usage: VIRETA_EXE=build/test/vireta node e2e/run.mjs [playwright test arguments]
// The closing line is "N passed, N failed"; the exit status is non-zero on any failure.

import { spawnSync } from 'node:child_process';
import { existsSync, lstatSync, symlinkSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const interfaceModules = resolve(here, '../interface/node_modules');

if (!process.env.VIRETA_EXE || !existsSync(process.env.VIRETA_EXE)) {
  console.error('VIRETA_EXE must name the test build of vireta (built with -DVIRETA_TEST_HOOKS=ON)');
  console.log('0 passed, 1 failed');
  process.exit(2);
}
process.env.VIRETA_EXE = resolve(process.env.VIRETA_EXE);

// The tests import Playwright from the interface's packages; one install serves both.
const link = join(here, 'node_modules');
let linked = false;
try {
  linked = lstatSync(link).isSymbolicLink() || existsSync(link);
} catch {
  linked = false;
}
if (!linked) symlinkSync('../interface/node_modules', link, 'dir');

const cli = join(interfaceModules, '@playwright/test/cli.js');
const result = spawnSync(process.execPath, [cli, 'test', '-c', join(here, 'playwright.config.ts'), ...process.argv.slice(2)], {
  stdio: 'inherit',
  cwd: here,
});
process.exit(result.status ?? 1);
