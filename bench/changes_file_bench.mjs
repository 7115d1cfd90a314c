#!/usr/bin/env node
// Files of unsaved changes ("(cambios sin guardar).json") with one long text field, and
// one nested deep, imported through "Importar" on the projects screen in Chromium against
// serve mode, with no browser driver attached (bench/changes_file_page.js runs in the
// page). A file of a project in the folder is applied ("Aplicar los cambios") and timed
// until its save lands; one of another project comes in as a new project. Then the steps
// alone on the same file: read_local_file with the transport, decode, parse, write_project.
//   VIRETA_EXE=build/bench/vireta node bench/changes_file_bench.mjs
// SIZES_MB (default "60,150,300,500"), DEPTH (default 20000).

import { spawn } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { startServe } from './serve.mjs';

const SIZES = (process.env.SIZES_MB ?? '60,150,300,500').split(',').map(Number);
const DEPTH = Number(process.env.DEPTH ?? 20000);
const here = import.meta.dirname;
const exe = resolve(process.env.VIRETA_EXE ?? join(here, '../build/bench/vireta'));
const work = mkdtempSync(join(tmpdir(), 'vireta-changesbench-'));
const home = join(work, 'home');
mkdirSync(home, { recursive: true });
const children = [];
process.on('exit', () => {
  for (const c of children) if (c.exitCode === null && c.signalCode === null) process.kill(c.detached ? -c.pid : c.pid, 'SIGKILL');
  try {
    rmSync(work, { recursive: true, force: true, maxRetries: 5 });
  } catch (err) {
    // Chromium's helpers may still be writing its profile: the folder is left in the temp dir.
    console.error(`${work} left: ${err.message}`);
  }
});
// Stopped by hand (a size that never ends): the children go with it.
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(1));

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

// Written in pieces: this process never holds the long text as one string.
function writeLongFile(path, mb, id) {
  const fd = openSync(path, 'w');
  writeSync(fd, `${JSON.stringify({ ...PROJECT, id, context: { journal: [] } }).slice(0, -2)},"notes":"`);
  // 1 MiB of UTF-8 exactly, so a file of 500 pieces is one the page accepts (up to 512 MiB).
  const sentence = 'Nota larga de la pestaña que se cerró. ';
  const whole = Math.floor((1 << 20) / Buffer.byteLength(sentence));
  const piece = sentence.repeat(whole) + '.'.repeat((1 << 20) - whole * Buffer.byteLength(sentence));
  for (let i = 0; i < mb; i++) writeSync(fd, piece);
  writeSync(fd, '"}}');
  closeSync(fd);
}

const files = [];
for (const [i, mb] of SIZES.entries()) {
  for (const id of [PROJECT.id, `p_00000000000${String(i).padStart(5, '0')}`]) {
    const name = `largo ${mb} MB ${id === PROJECT.id ? 'del proyecto' : 'nuevo'} (cambios sin guardar).json`;
    writeLongFile(join(work, name), mb, id);
    files.push({ path: join(work, name), name, mb, ofProject: id === PROJECT.id });
  }
}
const deep = `hondo ${DEPTH} (cambios sin guardar).json`;
writeFileSync(join(work, deep), `{"id":"p_00000000000000dd","name":"Hondo","notes":${'['.repeat(DEPTH)}${']'.repeat(DEPTH)}}`);
files.push({ path: join(work, deep), name: deep, mb: 0 });

const script = readFileSync(join(here, 'changes_file_page.js'), 'utf8')
  .replaceAll('__FILES__', JSON.stringify(files))
  .replaceAll('__PROJECT__', JSON.stringify(PROJECT));
const loadStart = loadavg()[0];
const { server, url } = await startServe(exe, home, { VIRETA_TEST_PAGE_SCRIPT: script }, 'inherit');
children.push(server);
const report = new Promise((ok) => {
  createInterface({ input: server.stdout }).on('line', (line) => {
    if (line.startsWith('vireta-test: {')) ok(line);
    else if (line.startsWith('vireta-test: ')) console.error(line.slice('vireta-test: '.length));
  });
  server.on('exit', () => ok(null));
});
const chromium = spawn(
  '/usr/bin/chromium',
  [
    '--headless=new',
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--enable-precise-memory-info',
    '--window-size=1440,900',
    `--user-data-dir=${join(work, 'chromium')}`,
    url,
  ],
  { stdio: 'ignore', detached: true },
);
children.push(chromium);
const line = await report;
if (!line) throw new Error('the page reported nothing');
const result = JSON.parse(line.slice('vireta-test: '.length));
if (result.error) throw new Error(result.error);
for (const r of result.changes) console.log(JSON.stringify(r));
console.log(`load average (1 min) at the start / end: ${loadStart.toFixed(1)} / ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`);
process.exit(0);
