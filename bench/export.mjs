#!/usr/bin/env node
// Export benchmark in Debian's Chromium against serve mode: the workbook and the PDF of 2000
// images with 300 detections each, and the ROI zip of 200 images with 1000 shapes each,
// built by the interface's own code in the page and written with the native write command;
// the reference of the same run is a plain write of as many bytes through that command.
//   VIRETA_EXE=build/test/vireta node bench/export.mjs      (RUNS=3, SMALL=1 for a quick look)
//
// Times come from the page's clock. Page memory is the peak resident size of the page's
// renderer process during each export (its high-water mark, reset before the export, after
// the garbage of the runs before it is collected); each kind runs in a fresh page.

import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from '../interface/node_modules/playwright-core/index.mjs';
import { startServe } from './serve.mjs';
import { build } from '../interface/node_modules/vite/dist/node/index.js';

const here = dirname(fileURLToPath(import.meta.url));
const RUNS = Number(process.env.RUNS ?? 3);
const small = process.env.SMALL === '1';
// Deleted detections are not exported; one in eleven of the generated ones is deleted.
const generated = (live) => Math.ceil((live * 11) / 10);
const ALL = [
  { kind: 'xlsx', images: small ? 200 : 2000, live: 300, goalMs: 10_000 },
  { kind: 'pdf', images: small ? 200 : 2000, live: 300 },
  { kind: 'roi', images: small ? 20 : 200, live: 1000, ratioGoal: 3 },
];
const CASES = process.env.ONLY ? ALL.filter((c) => c.kind === process.env.ONLY) : ALL;
const exe = process.env.VIRETA_EXE && resolve(process.env.VIRETA_EXE);
if (!exe) {
  console.error('VIRETA_EXE must name a vireta executable built with -DVIRETA_TEST_HOOKS=ON');
  process.exit(2);
}

const work = mkdtempSync(join(tmpdir(), 'vireta-bench-export-'));
const bundle = await build({
  configFile: false,
  logLevel: 'warn',
  root: resolve(here, '../interface'),
  build: {
    write: false,
    minify: true,
    target: 'es2022',
    lib: { entry: join(here, 'export_page.ts'), formats: ['es'], fileName: 'bench-export' },
    rollupOptions: { output: { inlineDynamicImports: true } },
  },
});
const code = (Array.isArray(bundle) ? bundle[0] : bundle).output[0].code;

const { server, url } = await startServe(exe, work);

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: [
    '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--js-flags=--expose-gc',
  ],
});

const stats = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return { min: v[0], median: v[Math.floor(v.length / 2)], max: v[v.length - 1] };
};
const kib = (pid, field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? NaN);
const seconds = (ms) => (ms / 1000).toFixed(2);
const mib = (k) => (k / 1024).toFixed(0);

/** A fresh page of the app with the bench module loaded, and the pid of its renderer. */
async function openPage() {
  const context = await browser.newContext();
  const page = await context.newPage();
  // The bundle is served from the app's own origin, so the app's content policy admits it.
  await page.route('**/bench-export.js', (route) => route.fulfill({ contentType: 'text/javascript', body: code }));
  await page.addInitScript(() => localStorage.setItem('vireta.session', JSON.stringify({ email: 'bench@lab.org', name: 'Bench', method: 'password' })));
  await page.goto(url);
  await page.waitForFunction(() => window.__viretaStore?.getState().ready);
  await page.evaluate(async () => {
    window.__bench = await import('/bench-export.js');
  });
  // While a route is set every request is intercepted and its body copied to the driver.
  await page.unrouteAll();
  const cdp = await browser.newBrowserCDPSession();
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  await cdp.detach();
  // The page's renderer is the largest one once the app has loaded.
  const renderer = processInfo.filter((p) => p.type === 'renderer').map((p) => p.id).sort((a, b) => kib(b, 'VmRSS') - kib(a, 'VmRSS'))[0];
  return { context, page, renderer };
}

try {
  console.log(`export benchmark, ${RUNS} runs each, each kind in a fresh page; page memory = peak resident size of the page's renderer`);
  for (const c of CASES) {
    const { context, page, renderer } = await openPage();
    const detections = await page.evaluate(([n, per]) => window.__bench.prepare(n, per), [c.images, generated(c.live)]);
    const baseline = kib(renderer, 'VmRSS');
    const totals = [];
    const builds = [];
    const plains = [];
    const peaks = [];
    const buildPeaks = [];
    let size = 0;
    for (let r = 0; r < RUNS; r++) {
      const path = join(work, `export-${c.kind}-${r}`);
      await page.evaluate(() => window.__bench.collect());
      writeFileSync(`/proc/${renderer}/clear_refs`, '5');
      const t = await page.evaluate((kind) => window.__bench.exportOnce(kind), c.kind);
      buildPeaks.push(kib(renderer, 'VmHWM'));
      t.writeMs = await page.evaluate((p) => window.__bench.writeBuilt(p), path);
      peaks.push(kib(renderer, 'VmHWM'));
      size = statSync(path).size;
      if (size !== t.bytes) throw new Error(`${c.kind}: ${size} bytes on disk, ${t.bytes} built`);
      builds.push(t.buildMs);
      totals.push(t.buildMs + t.writeMs);
      plains.push(await page.evaluate(([p, n]) => window.__bench.plainWrite(p, n), [`${path}.plain`, size]));
    }
    const total = stats(totals);
    const plain = stats(plains);
    const peak = stats(peaks);
    console.log(`\n${c.kind}: ${c.images} images, ${detections} detections, ${(size / 1048576).toFixed(1)} MiB`);
    console.log(`  export (build + write) s: min ${seconds(total.min)}  median ${seconds(total.median)}  max ${seconds(total.max)}   (build median ${seconds(stats(builds).median)})`);
    console.log(`  plain write of ${size} bytes s: min ${seconds(plain.min)}  median ${seconds(plain.median)}  max ${seconds(plain.max)}`);
    console.log(`  ratio export / plain write (medians): ${(total.median / plain.median).toFixed(1)}`);
    const buildPeak = stats(buildPeaks);
    console.log(`  page memory MiB: with the project ${mib(baseline)}, peak min ${mib(peak.min)}  median ${mib(peak.median)}  max ${mib(peak.max)}  (goal under 1024)`);
    console.log(`    while building: peak min ${mib(buildPeak.min)}  median ${mib(buildPeak.median)}  max ${mib(buildPeak.max)}`);
    if (c.goalMs) console.log(`  goal: under ${c.goalMs / 1000} s -> ${total.max < c.goalMs ? 'met' : 'missed'} (slowest run)`);
    if (c.ratioGoal) console.log(`  goal: within ${c.ratioGoal}x a plain write -> ${total.median / plain.median <= c.ratioGoal ? 'met' : 'missed'} (medians)`);
    console.log(`  load average during the runs: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
    await context.close();
  }
} finally {
  await browser.close();
  server.kill('SIGTERM');
  await new Promise((r) => server.once('exit', r));
  rmSync(work, { recursive: true, force: true });
}
