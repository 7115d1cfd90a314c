#!/usr/bin/env node
// Importing microscope pictures (4096x4096, 16-bit grey TIFF, 32 MiB each) through the
// training screen in Chromium against serve mode, against the Python pipeline
// (tifffile read, the same stretch, Pillow PNG encode at compress_level=1) measured in the same run.
//   VIRETA_EXE=build/h-perf-rel/vireta node bench/import_bench.mjs
// COUNT pictures through the screen (default 20), STEP_RUNS runs of each step alone
// (default 5), PY_RUNS pictures through the Python pipeline (default 5).
// The page is timed by its own script (performance.now()), with no browser driver
// attached: a DevTools client slows a page's uploads several times over.
// min / median / max in ms.

import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

const COUNT = Number(process.env.COUNT ?? 20);
const STEP_RUNS = Number(process.env.STEP_RUNS ?? 5);
const PY_RUNS = Number(process.env.PY_RUNS ?? 5);
const here = import.meta.dirname;
const exe = resolve(process.env.VIRETA_EXE ?? join(here, '../build/h-perf-rel/vireta'));
const python = '/usr/bin/python3';
const work = mkdtempSync(join(tmpdir(), 'vireta-importbench-'));
const children = [];
const stop = () => {
  for (const c of children) {
    if (c.exitCode !== null || c.signalCode !== null) continue;
    try {
      process.kill(c.detached ? -c.pid : c.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
};
process.on('exit', () => {
  stop();
  try {
    rmSync(work, { recursive: true, force: true, maxRetries: 5 });
  } catch {
    // Chromium may still be writing its profile as it dies.
  }
});
process.on('SIGINT', () => process.exit(130));

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s.at(-1) };
};
const fmt = (xs) => {
  const { min, median, max } = stats(xs);
  return `${min.toFixed(0).padStart(6)} / ${median.toFixed(0).padStart(6)} / ${max.toFixed(0).padStart(6)} ms`;
};

const pictures = join(work, 'pictures');
execFileSync(python, [join(here, 'import_pictures.py'), 'write', pictures, String(COUNT)]);
const paths = Array.from({ length: COUNT }, (_, i) => join(pictures, `campo ${String(i).padStart(2, '0')}.tif`));

// The Python pipeline, on its own copies of the first pictures.
const loadStart = loadavg()[0];
const pyFolder = join(work, 'python');
execFileSync(python, [join(here, 'import_pictures.py'), 'write', pyFolder, String(PY_RUNS)]);
const py = JSON.parse(execFileSync(python, [join(here, 'import_pictures.py'), 'pipeline', pyFolder], { encoding: 'utf8' }));

const home = join(work, 'home');
const script = readFileSync(join(here, 'import_page.js'), 'utf8')
  .replaceAll('__PATHS__', JSON.stringify(paths))
  .replaceAll('__STEP_RUNS__', String(STEP_RUNS));
const serve = spawn(exe, ['--serve', '--port', '0'], {
  env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache'), VIRETA_TEST_PAGE_SCRIPT: script },
  stdio: ['ignore', 'pipe', 'inherit'],
});
children.push(serve);
const lines = createInterface({ input: serve.stdout });
const url = await new Promise((ok, fail) => {
  const timer = setTimeout(() => fail(new Error('vireta printed no address')), 15000);
  lines.on('line', (line) => {
    const m = /http:\/\/127\.0\.0\.1:\d+\/#t=[0-9a-f]+/.exec(line);
    if (m) {
      clearTimeout(timer);
      ok(m[0]);
    }
  });
});
const result = new Promise((ok, fail) => {
  const timer = setTimeout(() => fail(new Error('the page reported nothing')), 30 * 60 * 1000);
  lines.on('line', (line) => {
    if (!line.startsWith('vireta-test: {')) return;
    clearTimeout(timer);
    ok(JSON.parse(line.slice('vireta-test: '.length)));
  });
});
const chromium = spawn('/usr/bin/chromium', [
  '--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--window-size=1440,900', `--user-data-dir=${join(work, 'chromium')}`, url,
], { stdio: 'ignore', detached: true });
children.push(chromium);
const report = await result;
stop();
if (report.error) {
  console.error(report.error);
  process.exit(1);
}

const loadEnd = loadavg()[0];
const { screen, step } = report.import;
const pyMedian = stats(py.ms).median;
console.log(`Import of a 4096x4096 16-bit TIFF (32 MiB), PNG ${step.pngMB.toFixed(1)} MB; min / median / max`);
console.log(`  through the training screen, choice to shown (${screen.length} pictures): ${fmt(screen)}   ${(stats(screen).median / pyMedian).toFixed(2)}x Python (goal <= 3)`);
console.log(`  steps alone (${STEP_RUNS} runs):`);
console.log(`    import_image (read, decode and stretch, PNG, write) ${fmt(step.import)}`);
console.log(`    decode the PNG to show     ${fmt(step.show)}`);
console.log(`  Python pipeline (${py.ms.length} pictures): ${fmt(py.ms)}   PNG ${py.png_mb.toFixed(1)} MB`);
console.log(`    tifffile read              ${fmt(py.steps.read)}`);
console.log(`    stretch and RGBA           ${fmt(py.steps.stretch)}`);
console.log(`    Pillow PNG encode          ${fmt(py.steps.encode)}`);
console.log(`  load average (1 min) at the start / end: ${loadStart.toFixed(1)} / ${loadEnd.toFixed(1)} on ${availableParallelism()} cores`);
process.exit(0);
