#!/usr/bin/env node
// The results screen of an analysis of 2000 images with 300 detections each (600 000
// detections), in Debian's Chromium against serve mode:
//   VIRETA_EXE=build/test/vireta node bench/results_screen.mjs
//
// "open": from another tab to every section of the results screen painted (the store's
// view changes, then the page waits for the last section in the DOM and the frame after
// it). "edit": one detection of one image deleted or restored in the store, to the
// frame that shows the new total. The anchor is the same screen for 20 images with 30
// detections each, measured in the same run; ratios are against its medians.
//
// Then the same record in Node, through Vite's module loader, splits the screen's own
// computations (summary, morphometry, accuracy, grouping, comparison) from React's work.
// Environment: IMAGES, DETECTIONS, RUNS (repetitions, default 9).

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from '../interface/node_modules/playwright-core/index.mjs';
import { startServe } from './serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const IMAGES = Number(process.env.IMAGES ?? 2000);
const DETECTIONS = Number(process.env.DETECTIONS ?? 300);
const RUNS = Number(process.env.RUNS ?? 9);
const exe = process.env.VIRETA_EXE && resolve(process.env.VIRETA_EXE);
if (!exe) {
  console.error('VIRETA_EXE must name a vireta executable built with VIRETA_TEST_HOOKS=ON');
  process.exit(2);
}

/**
 * The project, built where it is used (in the page or in Node) from this one function's
 * text: three labels, two conditions with three replicates, every image calibrated, five
 * images counted by hand, and a long change log.
 */
function buildProject(images, detections) {
  let seed = 987654321;
  const rnd = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const labels = [
    { id: 'l_viva', name: 'Viva', color: '#22d3ee', description: '' },
    { id: 'l_muerta', name: 'Muerta', color: '#f87171', description: '' },
    { id: 'l_dudosa', name: 'Dudosa', color: '#facc15', description: '' },
  ];
  const box = () => {
    const w = 0.005 + rnd() * 0.01;
    return { x: rnd() * (1 - w), y: rnd() * (1 - w), w, h: w * (0.8 + rnd() * 0.4) };
  };
  const list = [];
  for (let i = 0; i < images; i++) {
    const dets = [];
    for (let k = 0; k < detections; k++) {
      const r = rnd();
      dets.push({
        id: `d_${i.toString(16)}_${k.toString(16)}`,
        shape: k % 4 ? 'ellipse' : 'rect',
        ...box(),
        labelId: r < 0.6 ? 'l_viva' : r < 0.9 ? 'l_muerta' : 'l_dudosa',
        source: k % 50 === 0 ? 'manual' : 'ai',
        confidence: 0.5 + rnd() / 2,
        ...(k % 97 === 0 ? { deleted: true } : {}),
        ...(k % 61 === 0 ? { aiLabelId: 'l_viva' } : {}),
      });
    }
    const image = {
      id: `img_${i.toString(16).padStart(16, '0')}`,
      name: `pocillo_${String(i + 1).padStart(4, '0')}.tif`,
      width: 2048,
      height: 1536,
      status: 'done',
      detections: dets,
      pixelSizeUm: 0.32,
      meta: { Condición: i % 2 ? 'Tratado' : 'Control', Réplica: String(1 + (i % 3)) },
    };
    if (i < 5) image.reference = { marks: dets.filter((d) => !d.deleted).map((d) => ({ id: `ref_${d.id}`, shape: d.shape, x: d.x, y: d.y, w: d.w, h: d.h, labelId: d.labelId })), complete: true };
    list.push(image);
  }
  const audit = Array.from({ length: 5000 }, (_, k) => ({ action: 'delete', at: k, user: 'ana@lab.org', imageId: list[k % images].id, detectionId: `d_${k}` }));
  const analysis = {
    id: 'a_bench0000000001', name: 'Análisis grande', createdAt: 1, startedAt: 2, status: 'done', images: list,
    provider: 'gemini', model: 'gemini-3.8-flash', mode: 'cloud', promptVersionName: 'v3', exampleCount: 12,
    usage: { calls: images, inputTokens: images * 4000, outputTokens: images * 900 }, labelsSnapshot: labels, audit,
  };
  return {
    id: 'p_bench00000000001', name: 'Bench', description: '', provider: 'gemini', model: 'gemini-3.8-flash', createdAt: 1, updatedAt: 1,
    labels, trainingImages: [], prompt: { about: '', rules: '', versions: [] }, analyses: [analysis], metaFields: ['Condición', 'Réplica'],
    schemaVersion: 1,
  };
}

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  return { min: v[0], median: v[Math.floor(v.length / 2)], max: v[v.length - 1] };
}

async function inChromium() {
  const home = mkdtempSync(join(tmpdir(), 'vireta-bench-'));
  const { server, url } = await startServe(exe, home);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    await page.addInitScript(() => {
      localStorage.setItem('vireta.session', JSON.stringify({ email: 'bench@lab.org', name: 'Bench', method: 'password' }));
    });
    await page.goto(url);
    await page.waitForFunction(() => window.__viretaStore?.getState().ready);
    const out = {};
    for (const [name, images, detections] of [['anchor', 20, 30], ['large', IMAGES, DETECTIONS]]) {
      out[name] = await page.evaluate(
        async ({ build, images, detections, runs }) => {
          // eslint-disable-next-line no-new-func
          const project = new Function(`return (${build})`)()(images, detections);
          const store = window.__viretaStore;
          // Edits go to the store directly: a save of this record after every edit is not what is measured.
          store.setState({ project, view: { kind: 'project', tab: 'context' }, saveNow: async () => {} });
          const frame = () => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
          const until = async (test) => {
            while (!test()) await new Promise((ok) => requestAnimationFrame(ok));
            await frame();
          };
          const settle = () => new Promise((ok) => setTimeout(ok, 250));
          const open = [];
          const edit = [];
          for (let r = 0; r < runs; r++) {
            store.setState({ view: { kind: 'project', tab: 'context' } });
            await settle();
            let t0 = performance.now();
            store.setState({ view: { kind: 'project', tab: 'results' } });
            await until(() => document.querySelector('[data-view="overview"] > .tech-details') && document.querySelector('[data-accuracy-cards]'));
            open.push(performance.now() - t0);
            await settle();
            const card = () => document.querySelector('[data-cards] > div')?.textContent;
            const before = card();
            t0 = performance.now();
            const p = store.getState().project;
            const a = p.analyses[0];
            const images = a.images.slice();
            const im = images[r % images.length];
            images[r % images.length] = { ...im, detections: im.detections.map((d, k) => (k === 1 ? { ...d, deleted: !d.deleted } : d)) };
            store.setState({ project: { ...p, analyses: [{ ...a, images }] } });
            await until(() => card() !== before);
            edit.push(performance.now() - t0);
          }
          return { open, edit };
        },
        { build: buildProject.toString(), images, detections, runs: RUNS },
      );
    }
    return out;
  } finally {
    await browser.close();
    server.kill('SIGTERM');
    await new Promise((r) => server.once('exit', r));
    rmSync(home, { recursive: true, force: true });
  }
}

/** The screen's computations on the same record in Node's V8: the first call, then RUNS calls after one edit each. */
async function inNode() {
  const { createServer } = await import('../interface/node_modules/vite/dist/node/index.js');
  const vite = await createServer({ root: join(here, '../interface'), logLevel: 'error', server: { middlewareMode: true, hmr: false }, appType: 'custom' });
  try {
    const summary = await vite.ssrLoadModule('/results/summary/index.ts');
    const statsModule = await vite.ssrLoadModule('/results/stats/index.ts');
    const morphometry = await vite.ssrLoadModule('/results/screen/morphometryCache.ts');
    const charts = await vite.ssrLoadModule('/results/charts/geometry.ts');
    const project = buildProject(IMAGES, DETECTIONS);
    let analysis = project.analyses[0];
    // Each call sees the record as an edit leaves it: one image replaced, every other the same.
    const edited = (r) => {
      const images = analysis.images.slice();
      const k = r % images.length;
      images[k] = { ...images[k], detections: images[k].detections.map((d, i) => (i === 1 ? { ...d, deleted: !d.deleted } : d)) };
      analysis = { ...analysis, images };
      return analysis;
    };
    const time = (f) => {
      const t = [];
      for (let r = 0; r < RUNS; r++) {
        const input = edited(r);
        const t0 = performance.now();
        f(input);
        t.push(performance.now() - t0);
      }
      return stats(t);
    };
    const summaryOf = (a) => summary.summarizeAnalysis(a, project.labels);
    // The first calls meet no kept tallies or measurements: what opening the screen pays.
    const cold = {};
    const once = (name, f) => {
      const t0 = performance.now();
      const value = f(analysis);
      cold[name] = performance.now() - t0;
      return value;
    };
    const s0 = once('summarizeAnalysis', summaryOf);
    const m0 = once('morphometry (per image)', (a) => morphometry.analysisMorphometry(a.images, s0.labels, project));
    const steps = {
      summarizeAnalysis: summaryOf,
      'morphometry (per image)': (a) => morphometry.analysisMorphometry(a.images, s0.labels, project),
      'diameter histogram bins': () => charts.diameterBins(m0.byLabel.map((l) => l.diameters)),
      referenceAccuracy: (a) => summary.referenceAccuracy(a, s0.labels),
      'groupRows + chooseTest': (a) => {
        const g = statsModule.groupRows(summaryOf(a), project, { field: 'Condición', metric: { kind: 'total' }, unit: 'replicate', replicateField: 'Réplica' });
        return statsModule.chooseTest(g.groups, 0);
      },
    };
    for (const name of ['diameter histogram bins', 'referenceAccuracy', 'groupRows + chooseTest']) once(name, steps[name]);
    const rows = {};
    for (const [name, f] of Object.entries(steps)) rows[name] = { cold: cold[name], ...time(f) };
    return rows;
  } finally {
    await vite.close();
  }
}

const fmt = (x) => x.toFixed(1).padStart(8);
const browser = await inChromium();
console.log(`Results screen in Chromium, ${RUNS} runs, ms (anchor: 20 images × 30 detections)`);
console.log('"first" is the first run, before any image was counted or measured');
console.log('analysis               step    first     min     median     max   ×anchor (median)');
for (const step of ['open', 'edit']) {
  const anchor = stats(browser.anchor[step]).median;
  for (const name of ['anchor', 'large']) {
    const s = stats(browser[name][step]);
    const label = name === 'anchor' ? '20 × 30' : `${IMAGES} × ${DETECTIONS}`;
    console.log(`${label.padEnd(22)} ${step.padEnd(5)} ${fmt(browser[name][step][0])} ${fmt(s.min)} ${fmt(s.median)} ${fmt(s.max)}   ${(s.median / anchor).toFixed(1)}`);
  }
}
const node = await inNode();
console.log(`\nThe screen's computations for ${IMAGES} × ${DETECTIONS} in Node, ms: the first call, then after one edit`);
console.log('                            first     min     median     max');
for (const [name, s] of Object.entries(node)) console.log(`${name.padEnd(24)} ${fmt(s.cold)} ${fmt(s.min)} ${fmt(s.median)} ${fmt(s.max)}`);
