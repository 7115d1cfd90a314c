// Starts the executable in serve mode for each test, with HOME and the XDG folders in
// a fresh temporary folder, and opens the printed address in Chromium.

import { test as base, expect, type Locator, type Page } from '@playwright/test';
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { CONDITION_MS } from './budget';

export interface ServedApp {
  /** The printed address, with the token in its fragment. */
  url: string;
  origin: string;
  home: string;
  process: ChildProcess;
  /** Resolves with the exit code (or the signal name) once the process has ended. */
  exited: Promise<number | string>;
  stderr: () => string;
}

const WITH_KEYRING = resolve(__dirname, '../testing/with-keyring');

const ADDRESS = /http:\/\/127\.0\.0\.1:\d+\/#t=[0-9a-f]{64}/;

/**
 * Every run's home, and so its projects folder and every path its dialogs offer, holds
 * accented letters, "+", "&" and a blank: paths reach the native side percent-encoded in
 * headers and as JSON text, and must arrive unchanged either way.
 */
export const HOME_PREFIX = 'vireta e2e José+Ñu&Co-';

// A test build sends to the real providers unless told otherwise; a key left in the
// shared test keyring must never make an end-to-end run reach them. Nothing listens
// on the discard port, so such a request fails at once as offline.
const NO_PROVIDERS = {
  VIRETA_TEST_GEMINI_BASE: 'http://127.0.0.1:9',
  VIRETA_TEST_OPENAI_BASE: 'http://127.0.0.1:9',
  VIRETA_TEST_ANTHROPIC_BASE: 'http://127.0.0.1:9',
};

/** `env` is added to (and wins over) the environment the executable sees; port 0 is any free one. */
export async function startServe(env: Record<string, string> = {}, port = 0): Promise<ServedApp> {
  const exe = process.env.VIRETA_EXE;
  if (!exe) throw new Error('VIRETA_EXE must name the test build of vireta');
  const home = mkdtempSync(join(tmpdir(), HOME_PREFIX));
  const child = spawn(exe, ['--serve', '--port', String(port)], {
    env: {
      ...NO_PROVIDERS,
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_STATE_HOME: join(home, '.local/state'),
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let errText = '';
  child.stderr!.on('data', (d: Buffer) => (errText += d.toString()));
  const exited = new Promise<number | string>((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal ?? -1)));
  const url = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address printed within ${CONDITION_MS} ms:\n${errText}`)), CONDITION_MS);
    createInterface({ input: child.stdout! }).on('line', (line) => {
      const match = ADDRESS.exec(line);
      if (match) {
        clearTimeout(timer);
        resolve(match[0]);
      }
    });
    void exited.then((code) => reject(new Error(`vireta ended (${code}) before printing its address:\n${errText}`)));
  });
  return { url, origin: new URL(url).origin, home, process: child, exited, stderr: () => errText };
}

export async function stopServe(app: ServedApp): Promise<number | string> {
  if (app.process.exitCode === null && app.process.signalCode === null) app.process.kill('SIGTERM');
  const timeout = new Promise<'timeout'>((r) => setTimeout(() => r('timeout'), CONDITION_MS));
  const result = await Promise.race([app.exited, timeout]);
  if (result === 'timeout') {
    app.process.kill('SIGKILL');
    await app.exited;
  }
  rmSync(app.home, { recursive: true, force: true });
  return result;
}

/**
 * Writes local-storage entries before the page's own scripts run, once per tab: a
 * reload keeps whatever the page stored itself.
 */
export async function seedStorage(page: Page, entries: Record<string, unknown>): Promise<void> {
  const texts = Object.fromEntries(Object.entries(entries).map(([k, v]) => [k, typeof v === 'string' ? v : JSON.stringify(v)]));
  await page.addInitScript((seed) => {
    if (sessionStorage.getItem('e2e.seeded')) return;
    for (const [k, v] of Object.entries(seed)) localStorage.setItem(k, v);
    sessionStorage.setItem('e2e.seeded', '1');
  }, texts);
}

export const SIGNED_IN = {
  'vireta.session': { email: 'ana@lab.org', name: 'Ana Pérez', method: 'password' },
};

export interface Keyring {
  /** The private session bus whose Secret Service is this keyring. */
  address: string;
  stop: () => Promise<void>;
}

/**
 * A private D-Bus session with a gnome-keyring of its own (testing/with-keyring), kept
 * until `stop`: tests that store credentials each get one and run side by side.
 */
export async function startKeyring(): Promise<Keyring> {
  const child = spawn(WITH_KEYRING, ['bash', '-c', 'printf "%s\\n" "$DBUS_SESSION_BUS_ADDRESS"; cat >/dev/null'], {
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let errText = '';
  child.stderr!.on('data', (d: Buffer) => (errText += d.toString()));
  const exited = new Promise<void>((resolve) => child.on('exit', () => resolve()));
  const address = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no keyring within ${CONDITION_MS} ms:\n${errText}`)), CONDITION_MS);
    createInterface({ input: child.stdout! }).once('line', (line) => {
      clearTimeout(timer);
      resolve(line);
    });
    void exited.then(() => reject(new Error(`the keyring ended before it was ready:\n${errText}`)));
  });
  return {
    address,
    // Closing its input ends the command; with-keyring then ends its daemon and the bus.
    stop: async () => {
      child.stdin!.end();
      await exited;
    },
  };
}

export const test = base.extend<{ app: ServedApp; appEnv: Record<string, string>; ownKeyring: boolean }>({
  // Extra environment for the executable; a test file may derive it from another
  // fixture (a stand-in's address) by overriding it.
  appEnv: [{}, { option: true }],
  // Whether the executable gets a keyring of its own rather than the run's shared one.
  ownKeyring: [false, { option: true }],
  // Depends on the page so that it stops while the page still runs: the page then
  // answers the close request and the process ends without waiting for its watchdog.
  app: async ({ page, appEnv, ownKeyring }, use) => {
    void page;
    const keyring = ownKeyring ? await startKeyring() : null;
    try {
      const app = await startServe(keyring ? { ...appEnv, DBUS_SESSION_BUS_ADDRESS: keyring.address } : appEnv);
      await use(app);
      await stopServe(app);
    } finally {
      await keyring?.stop();
    }
  },
});

/**
 * Waits for `done` while `progress` (a text or attribute the screen shows as the work
 * goes on) keeps moving. Work that is slow by nature, a batch run or an archive of
 * figures, fails only when its progress stands still for a whole condition budget; each
 * step it takes extends the test's own budget, so a loaded machine is never a failure.
 */
export async function untilFinished(done: Locator, progress: () => Promise<string | null>): Promise<void> {
  const read = () => progress().catch(() => null);
  let last = await read();
  let since = Date.now();
  while (!(await done.isVisible())) {
    const now = await read();
    if (now !== last) {
      last = now;
      since = Date.now();
      base.info().setTimeout(base.info().timeout + CONDITION_MS);
    } else if (Date.now() - since > CONDITION_MS) {
      await expect(done, `no progress for ${CONDITION_MS} ms (stuck at ${last})`).toBeVisible({ timeout: 1 });
    }
    await new Promise((r) => setTimeout(r, 200));
  }
}

/** The analysis run's progress as its screen shows it ("3 / 20 imágenes"). */
export const runProgress = (page: Page) => () => page.locator('[data-progress]').first().textContent({ timeout: 1_000 });

/** Waits for the analysis run shown to finish, for as long as it moves. */
export const untilRunFinished = (page: Page) => untilFinished(page.locator('[data-finished]'), runProgress(page));

export { expect };
