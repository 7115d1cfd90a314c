#!/usr/bin/env node
// A file of unsaved changes ("(cambios sin guardar).json") with one long text field,
// imported through "Importar" on the projects screen in Chromium against serve mode, and
// one nested deep. Times each path until the page answers (the question for a project of
// the folder, or the toast), and the steps on their own: the read through read_local_file
// and the transport, the decode, the page's checks. Tab memory is the renderer's.
//   VIRETA_EXE=build/test/vireta node bench/changes_file_bench.mjs
// SIZES_MB (default "60,150,300,500"), DEPTH (default 20000), LIMIT_S per path (default 400).

import { mkdirSync, mkdtempSync, openSync, rmSync, writeSync, closeSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchChromium, startServe } from './serve.mjs';

const SIZES = (process.env.SIZES_MB ?? '60,150,300,500').split(',').map(Number);
const DEPTH = Number(process.env.DEPTH ?? 20000);
const LIMIT_MS = Number(process.env.LIMIT_S ?? 400) * 1000;
const exe = resolve(process.env.VIRETA_EXE ?? join(import.meta.dirname, '../build/test/vireta'));
const work = mkdtempSync(join(tmpdir(), 'vireta-changesbench-'));
const home = join(work, 'home');
mkdirSync(home, { recursive: true });

const PROJECT = {
  id: 'p_00000000000000aa',
  name: 'Conteo de linfocitos',
  description: '',
  provider: 'gemini',
  model: 'gemini-3.8-flash',
  createdAt: 0,
  updatedAt: 1_700_000_000_000,
  labels: [],
  trainingImages: [],
  prompt: { about: '', rules: '', versions: [] },
  analyses: [],
};

// Written in pieces: the test process never holds the long text as one string.
function writeLongFile(path, mb, id) {
  const fd = openSync(path, 'w');
  const head = JSON.stringify({ ...PROJECT, id, name: 'Cambios largos', context: { journal: [] } }).slice(0, -1);
  writeSync(fd, `${head},"notes":"`);
  const piece = 'Nota larga de la pestaña que se cerró. '.repeat(26_000).slice(0, 1 << 20);
  for (let i = 0; i < mb; i++) writeSync(fd, piece);
  writeSync(fd, '"}');
  closeSync(fd);
}

const { server, url } = await startServe(exe, home);
const browser = await launchChromium();
process.on('exit', () => {
  server.kill('SIGKILL');
  rmSync(work, { recursive: true, force: true });
});

const context = await browser.newContext();
await context.addInitScript(() => {
  if (sessionStorage.getItem('seeded')) return;
  localStorage.setItem('vireta.session', JSON.stringify({ email: 'ana@lab.org', name: 'Ana Pérez', method: 'password' }));
  sessionStorage.setItem('seeded', '1');
});
const page = await context.newPage();
const cdp = await context.newCDPSession(page);
await cdp.send('Performance.enable');
const heapMb = async () => {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return Math.round((metrics.find((m) => m.name === 'JSHeapUsedSize')?.value ?? 0) / 2 ** 20);
};
const ready = () => page.waitForFunction(() => window.__viretaStore?.getState().ready, null, { timeout: 120_000 });
await page.goto(url);
await ready();
const root = await page.evaluate(() => window.__viretaStore.getState().settings.projectsDir);
mkdirSync(join(root, PROJECT.id), { recursive: true });
writeFileSync(join(root, PROJECT.id, 'project.json'), JSON.stringify(PROJECT));

/** "Importar", the file chosen in the in-page dialog; answers ms until the page says something, and what. */
async function importThroughScreen(name) {
  await page.reload();
  await ready();
  await page.getByRole('button', { name: 'Importar' }).click();
  const dialog = page.getByRole('dialog').last();
  await dialog.getByLabel('Ruta').fill(work);
  await dialog.getByRole('button', { name: 'Ir', exact: true }).click();
  await dialog.getByRole('option', { name }).click();
  const start = Date.now();
  await dialog.getByRole('button', { name: 'Abrir' }).click();
  const said = page.getByRole('status').or(page.getByRole('alert')).or(page.getByRole('dialog', { name: /cambios/ }));
  try {
    await said.first().waitFor({ timeout: LIMIT_MS });
  } catch {
    return { ms: Date.now() - start, text: `nothing within ${LIMIT_MS / 1000} s` };
  }
  const ms = Date.now() - start;
  return { ms, text: (await said.first().innerText()).slice(0, 160).replace(/\s+/g, ' ') };
}

/** The steps alone, in the page: the read (command and transport), the decode, the parse. */
async function steps(path) {
  return page.evaluate(async (path) => {
    const t0 = performance.now();
    const bytes = new Uint8Array(await window.__viretaChannel.invoke('read_local_file', { path, maxBytes: 512 * 2 ** 20 }));
    const t1 = performance.now();
    const text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    const t2 = performance.now();
    JSON.parse(text);
    const t3 = performance.now();
    return { read: Math.round(t1 - t0), decode: Math.round(t2 - t1), parse: Math.round(t3 - t2) };
  }, path);
}

console.log(`load ${loadavg()[0].toFixed(1)}`);
for (const [i, mb] of SIZES.entries()) {
  for (const id of [PROJECT.id, `p_0000000000000${String(i).padStart(3, '0')}`]) {
    const name = `largo ${mb} MB ${id === PROJECT.id ? 'del proyecto' : 'nuevo'} (cambios sin guardar).json`;
    writeLongFile(join(work, name), mb, id);
    const said = await importThroughScreen(name);
    const heap = await heapMb();
    const alone = said.ms < LIMIT_MS ? await steps(join(work, name)) : null;
    console.log(`${mb} MB ${id === PROJECT.id ? 'project of the folder' : 'new project'}: ${said.ms} ms, heap ${heap} MB — ${said.text}`);
    if (alone) console.log(`   alone: read ${alone.read} ms, decode ${alone.decode} ms, parse ${alone.parse} ms`);
    rmSync(join(work, name));
  }
}
const deep = `hondo ${DEPTH} (cambios sin guardar).json`;
writeFileSync(join(work, deep), `{"id":"p_00000000000000dd","name":"Hondo","notes":${'['.repeat(DEPTH)}${']'.repeat(DEPTH)}}`);
const said = await importThroughScreen(deep);
console.log(`${DEPTH} deep: ${said.ms} ms — ${said.text}`);
console.log(`load ${loadavg()[0].toFixed(1)}`);
await browser.close();
process.exit(0);
