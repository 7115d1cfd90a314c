// API keys typed, saved, tested, replaced and removed on the settings screen, against
// the real credential store (each test has a throwaway keyring of its own) and the
// provider stand-in, with each provider at its own address.

import { randomBytes } from 'node:crypto';
import type { Locator, Page } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, type ServedApp } from './fixtures';
import { openSettingsFromMenu } from './screens';
import { headerValues, testWithStandin as test, type LoggedRequest, type ProviderId, type Standin } from './standin';
import { waitForStore } from './store';

const AUTH_HEADERS = ['x-goog-api-key', 'authorization', 'x-api-key'];

interface Case {
  provider: ProviderId;
  /** The card's name on the settings screen. */
  name: string;
  keyPrefix: string;
  /** The header that must carry the key, and the value it must hold. */
  auth: (key: string) => [string, string];
  extraHeaders: Record<string, string>;
  listPath: RegExp;
  listed: string[];
  /** What the interface keeps of `listed`: generation models only, in its order. */
  usable: string[];
}

const CASES: Case[] = [
  {
    provider: 'gemini',
    name: 'Google Gemini',
    keyPrefix: 'AIzaE2e',
    auth: (key) => ['x-goog-api-key', key],
    extraHeaders: {},
    listPath: /^\/v1beta\/models\?pageSize=\d+$/,
    listed: ['gemini-2.5-pro', 'gemini-3.8-flash', 'gemini-embedding-001'],
    usable: ['gemini-3.8-flash', 'gemini-2.5-pro'],
  },
  {
    provider: 'openai',
    name: 'OpenAI',
    keyPrefix: 'sk-proj-e2e',
    auth: (key) => ['authorization', `Bearer ${key}`],
    extraHeaders: {},
    listPath: /^\/v1\/models$/,
    listed: ['gpt-4o', 'whisper-1', 'gpt-5-mini', 'gpt-4o-realtime-preview'],
    usable: ['gpt-5-mini', 'gpt-4o'],
  },
  {
    provider: 'anthropic',
    name: 'Anthropic',
    keyPrefix: 'sk-ant-api03-e2e',
    auth: (key) => ['x-api-key', key],
    extraHeaders: { 'anthropic-version': '2023-06-01' },
    listPath: /^\/v1\/models\?limit=\d+$/,
    listed: ['claude-sonnet-5-5', 'claude-haiku-4-5'],
    usable: ['claude-sonnet-5-5', 'claude-haiku-4-5'],
  },
];

const PROVIDERS: ProviderId[] = ['gemini', 'openai', 'anthropic'];

function freshKey(prefix: string): string {
  return prefix + randomBytes(16).toString('hex');
}

/** Whether the native side holds a key for the provider, asked the way the page asks. */
async function keyStored(page: Page, provider: ProviderId): Promise<boolean> {
  return page.evaluate((p) => window.__viretaKeys.has(p), provider);
}

/** Types a key into the card's field and saves it with the card's button. */
async function typeAndSave(card: Locator, text: string): Promise<void> {
  await card.getByLabel('Clave de API').fill(text);
  await card.getByRole('button', { name: 'Guardar' }).click();
}

/** What the page and its native answers said, recorded from the first load on. */
interface Watch {
  answers: string[];
  console: string[];
  setCalls: number;
  done: () => Promise<void>;
}

function watchPage(page: Page): Watch {
  const pending: Promise<void>[] = [];
  const watch: Watch = {
    answers: [],
    console: [],
    setCalls: 0,
    done: async () => void (await Promise.all(pending)),
  };
  page.on('console', (msg) => watch.console.push(msg.text()));
  page.on('request', (req) => {
    if (new URL(req.url()).pathname === '/__ipc/set_api_key') watch.setCalls += 1;
  });
  page.on('response', (res) => {
    if (!new URL(res.url()).pathname.startsWith('/__ipc/')) return;
    pending.push(
      res.text().then(
        (t) => void watch.answers.push(t),
        () => undefined,
      ),
    );
  });
  return watch;
}

/** Opens the settings screen from the menu bar with the test's empty keyring and an empty stand-in log. */
async function openClean(page: Page, app: ServedApp, standin: Standin): Promise<Watch> {
  const watch = watchPage(page);
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  await openSettingsFromMenu(page);
  for (const c of CASES) await expect(page.getByRole('region', { name: c.name }).getByText('Sin cargar')).toBeVisible();
  await standin.reset();
  return watch;
}

/** Every place in the page where a key could show: DOM, web storage, globals, the store. */
async function pageTexts(page: Page): Promise<Record<string, string>> {
  return page.evaluate(() => {
    const storage = (s: Storage) => {
      const out: string[] = [];
      for (let i = 0; i < s.length; i++) {
        const k = s.key(i)!;
        out.push(`${k}=${s.getItem(k)}`);
      }
      return out.join('\n');
    };
    const globals: string[] = [];
    for (const name of Object.keys(window)) {
      try {
        globals.push(`${name}=${JSON.stringify((window as unknown as Record<string, unknown>)[name])}`);
      } catch {
        globals.push(`${name}=<unserialisable>`);
      }
    }
    return {
      dom: document.documentElement.outerHTML,
      inputs: Array.from(document.querySelectorAll('input, textarea'))
        .map((e) => (e as HTMLInputElement).value)
        .join('\n'),
      localStorage: storage(localStorage),
      sessionStorage: storage(sessionStorage),
      globals: globals.join('\n'),
      store: JSON.stringify(window.__viretaStore.getState()),
    };
  });
}

async function expectKeyNowhereInPage(page: Page, watch: Watch, key: string): Promise<void> {
  const texts = await pageTexts(page);
  // The store must have been read, or the check proves nothing.
  expect(texts.store).toContain('keyStatus');
  for (const [where, text] of Object.entries(texts)) {
    expect(text.includes(key), `the key shows in ${where}`).toBe(false);
  }
  await watch.done();
  expect(watch.answers.length).toBeGreaterThan(0);
  for (const answer of watch.answers) expect(answer.includes(key), `a native answer holds the key: ${answer}`).toBe(false);
  for (const line of watch.console) expect(line.includes(key), `the console shows the key: ${line}`).toBe(false);
}

function expectAuthOnly(request: LoggedRequest, c: Case, key: string): void {
  // Each provider's own address: a request sent to another provider's would be refused there.
  expect(request.provider).toBe(c.provider);
  const [name, value] = c.auth(key);
  expect(headerValues(request, name)).toEqual([value]);
  for (const other of AUTH_HEADERS.filter((h) => h !== name)) expect(headerValues(request, other)).toEqual([]);
  for (const [h, v] of Object.entries(c.extraHeaders)) expect(headerValues(request, h)).toEqual([v]);
  // A key in the address would end up in proxies' and servers' logs.
  expect(request.path.includes(key)).toBe(false);
  expect(request.body.includes(key)).toBe(false);
}

for (const c of CASES) {
  test.describe(c.provider, () => {
    test('a key typed on the settings screen reaches the provider in its header, never the page, and lists the models', async ({
      app,
      page,
      standin,
    }) => {
      const key = freshKey(c.keyPrefix);
      const watch = await openClean(page, app, standin);
      await standin.setKeys({ [c.provider]: key });
      await standin.setModels({ [c.provider]: c.listed });
      const card = page.getByRole('region', { name: c.name });

      // Typed with the surroundings a paste brings along: what is stored is the key.
      await typeAndSave(card, `  ${key}\t `);
      await expect(card.getByText('Válida')).toBeVisible();
      await expect(page.getByRole('status').filter({ hasText: `Clave de ${c.name} guardada y verificada` })).toBeVisible();
      await expect(card.getByText(`${c.usable.length} modelos disponibles con esta clave`)).toBeVisible();
      // The models the interface keeps are the ones offered, in its order after the chosen one.
      const offered = await card.getByLabel('Modelo').locator('option').allTextContents();
      expect(offered.filter((m) => c.usable.includes(m))).toEqual(c.usable);
      await expect(card.getByRole('button', { name: 'Reemplazar' })).toBeVisible();
      await expect(card.getByRole('alert')).toHaveCount(0);
      expect(watch.setCalls).toBe(1);

      const log = await standin.log();
      expect(log.map((r) => `${r.method} ${r.path}`)).toEqual([expect.stringMatching(/^GET /)]);
      expect(log[0].path).toMatch(c.listPath);
      expectAuthOnly(log[0], c, key);

      await expectKeyNowhereInPage(page, watch, key);
      // The page has no way to read a stored key back.
      const readBack = await page.evaluate(async (provider) => {
        const res = await fetch('/__ipc/read_api_key', {
          method: 'POST',
          headers: {
            'content-type': 'application/json',
            'x-vireta-token': sessionStorage.getItem('vireta.serveToken') ?? '',
          },
          body: JSON.stringify({ provider }),
        });
        return { ok: res.ok, text: await res.text() };
      }, c.provider);
      expect(readBack.ok).toBe(false);
      expect(readBack.text.includes(key)).toBe(false);

      // Removed, the key is gone from the store, and there is nothing left to test.
      await standin.reset();
      await card.getByRole('button', { name: 'Quitar' }).click();
      await expect(card.getByText('Sin cargar')).toBeVisible();
      await expect(card.getByRole('button', { name: 'Guardar' })).toBeDisabled();
      await expect(card.getByRole('button', { name: 'Probar conexión' })).toBeDisabled();
      expect(await keyStored(page, c.provider)).toBe(false);
      expect(await standin.log()).toEqual([]);
    });

    test('a key the provider refuses shows as invalid, and the corrected key then turns valid', async ({ app, page, standin }) => {
      const good = freshKey(c.keyPrefix);
      const wrong = freshKey(c.keyPrefix);
      const watch = await openClean(page, app, standin);
      await standin.setKeys({ [c.provider]: good });
      await standin.setModels({ [c.provider]: c.listed });
      const card = page.getByRole('region', { name: c.name });

      await typeAndSave(card, wrong);
      await expect(card.getByText('Inválida')).toBeVisible();
      await expect(page.getByRole('status').filter({ hasText: 'Clave guardada, pero la prueba falló' })).toBeVisible();
      const error = card.getByRole('alert');
      await expect(error).not.toHaveText('');
      expect((await error.textContent())!.includes(wrong)).toBe(false);
      await expect(card.getByText(/modelos? disponibles? con esta clave/)).toHaveCount(0);
      // A refusal is final: one request, no retries.
      const refused = await standin.log();
      expect(refused).toHaveLength(1);
      expectAuthOnly(refused[0], c, wrong);
      await expectKeyNowhereInPage(page, watch, wrong);

      // Replacing the key takes effect at once: nothing of the old one is cached.
      await standin.reset();
      await standin.setKeys({ [c.provider]: good });
      await standin.setModels({ [c.provider]: c.listed });
      await card.getByRole('button', { name: 'Reemplazar' }).click();
      await typeAndSave(card, good);
      await expect(card.getByText('Válida')).toBeVisible();
      await expect(card.getByText(`${c.usable.length} modelos disponibles con esta clave`)).toBeVisible();
      await expect(card.getByRole('alert')).toHaveCount(0);
      const accepted = await standin.log();
      expect(accepted).toHaveLength(1);
      expectAuthOnly(accepted[0], c, good);
      await expectKeyNowhereInPage(page, watch, good);
      expect(watch.setCalls).toBe(2);

      await card.getByRole('button', { name: 'Quitar' }).click();
      await expect(card.getByText('Sin cargar')).toBeVisible();
    });
  });
}

test('a typed key whose test meets a busy provider is told as not verified, and nothing reads as stored', async ({ app, page, standin }) => {
  await openClean(page, app, standin);
  const card = page.getByRole('region', { name: 'Google Gemini' });
  // Busy at every attempt the relay makes, each asking for a one-second wait.
  const busy = { status: 503, headers: { 'retry-after': '1' }, error: true };
  await standin.script({ provider: 'gemini', method: 'GET', responses: Array.from({ length: 5 }, () => busy) });
  await card.getByLabel('Clave de API').fill(freshKey('AIzaE2e'));
  await card.getByRole('button', { name: 'Probar conexión' }).click();
  await expect(card.getByRole('status')).toContainText('la clave no se pudo verificar');
  await expect(card.getByText('Guardada · sin verificar')).toHaveCount(0);
  await expect(card.getByText('Sin cargar')).toBeVisible();
  await expect(card.getByRole('status')).toContainText('no está guardada');
  expect(await keyStored(page, 'gemini')).toBe(false);
  expect(await standin.log()).toHaveLength(5);
});
