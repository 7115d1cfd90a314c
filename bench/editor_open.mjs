#!/usr/bin/env node
// Opening an analysed 4096 × 4096 photo in the analysis image editor, and undoing a move
// there, in Debian's Chromium against serve mode.
//   VIRETA_EXE=build/test/vireta node bench/editor_open.mjs
//
// Open: from the click on the photo's thumbnail in the batch view to the first frame that
// shows the whole picture decoded and, with detections, the shapes painted (a pixel of a
// known detection's outline read back from the shapes layer). The same picture without
// detections, opened in the same run, is the anchor. Each run starts from a reloaded page.
// Undo: Ctrl+Z after a move of one detection, to the frame that shows it back in place;
// the anchor is the same undo on the picture with one detection.
// Timing is taken inside the page with performance.now(), never through the driver.
// PROFILE=open or PROFILE=undo prints a CPU profile of the largest case; SHOT=file.png
// keeps a screenshot of it.

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from '../interface/node_modules/playwright-core/index.mjs';
import { cellPicturePng, profiled, startServe } from './serve.mjs';

const RUNS = Number(process.env.RUNS ?? 7);
const UNDOS = Number(process.env.UNDOS ?? 15);
const SIDE = 4096;
const CASES = [
  { name: 'vacía', detections: 0 },
  { name: 'una', detections: 1 },
  { name: '5000', detections: 5000 },
];
const exe = process.env.VIRETA_EXE && resolve(process.env.VIRETA_EXE);
if (!exe) {
  console.error('VIRETA_EXE must name a vireta executable');
  process.exit(2);
}

const home = mkdtempSync(join(tmpdir(), 'vireta-bench-'));
const { server, url } = await startServe(exe, home);

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  return { min: v[0], median: v[Math.floor(v.length / 2)], max: v[v.length - 1] };
}

/** Detections spread over the picture, 12 to 60 px across; the first is a known 60 px square at the centre, alone there. */
function detections(n) {
  let seed = 4242;
  const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  return Array.from({ length: n }, (_, i) => {
    if (i === 0) return { id: 'd_000000000000', shape: 'rect', x: 0.5, y: 0.5, w: 60 / SIDE, h: 60 / SIDE, labelId: 'l_a', source: 'ai', confidence: 0.5 };
    const w = (12 + rnd() * 48) / SIDE;
    const h = (12 + rnd() * 48) / SIDE;
    let x;
    let y;
    // The middle tenth stays clear, so the known square's outline is read back unambiguously.
    do {
      x = rnd() * (1 - w);
      y = rnd() * (1 - h);
    } while (x + w > 0.45 && x < 0.55 && y + h > 0.45 && y < 0.55);
    return {
      id: `d_${i.toString(16).padStart(12, '0')}`, shape: i % 3 ? 'ellipse' : 'rect', x, y, w, h,
      labelId: i % 4 ? 'l_a' : 'l_b', source: 'ai', confidence: rnd(),
    };
  });
}

const LABELS = [{ id: 'l_a', name: 'Viva', color: '#22d3ee', description: '' }, { id: 'l_b', name: 'Muerta', color: '#e879f9', description: '' }];

/**
 * Page helpers, installed before the page's own scripts: a frame that gives up after 20 s,
 * and whether the known square's outline is painted just left of the picture's middle.
 */
function pageHelpers() {
  window.__bench = {
    frames(what) {
      const started = performance.now();
      return () => {
        if (performance.now() - started > 20000) throw new Error(`${what}: nothing within 20 s`);
        return new Promise((r) => requestAnimationFrame(() => r()));
      };
    },
    squarePainted() {
      const canvas = document.querySelector('canvas.ic-shapes');
      const img = document.querySelector('img.ic-picture');
      const c = canvas.getBoundingClientRect();
      const p = img.getBoundingClientRect();
      const k = canvas.width / c.width;
      const x = p.left - c.left + 0.5 * p.width - 1;
      const y = p.top - c.top + (0.5 + 30 / 4096) * p.height;
      return canvas.getContext('2d').getImageData(Math.round(x * k), Math.round(y * k), 1, 1).data[3] > 0;
    },
  };
}

async function openBatch(page, id) {
  // A new document: going to the same address with the same fragment would keep the page as it is.
  await page.goto('about:blank');
  await page.goto(url);
  await page.waitForFunction(() => window.__viretaStore?.getState().ready);
  await page.evaluate(async (id) => {
    const s = window.__viretaStore.getState();
    await s.openProject(id);
    window.__viretaStore.getState().go({ kind: 'project', tab: 'analysis' });
  }, id);
  await page.waitForFunction(() => {
    const img = document.querySelector('[data-image-id] img');
    return img && img.complete && img.naturalWidth > 0;
  });
}

/** Milliseconds from the click on the thumbnail to the first frame with the whole picture and its shapes. */
async function timeOpen(page, withShapes) {
  return page.evaluate(async (withShapes) => {
    const frame = window.__bench.frames('opening');
    await frame();
    await frame();
    const t0 = performance.now();
    document.querySelector('[data-image-id]').click();
    let img = null;
    while (!(img = document.querySelector('img.ic-picture')) || !img.complete || img.naturalWidth === 0) await frame();
    await img.decode();
    while (withShapes && !window.__bench.squarePainted()) await frame();
    await frame();
    return performance.now() - t0;
  }, withShapes);
}

/** Milliseconds of one undo of a move of the known square, to the frame that shows it back. */
async function timeUndo(page) {
  return page.evaluate(async () => {
    const frame = window.__bench.frames('undo');
    const s = window.__viretaStore.getState();
    const a = s.project.analyses[0];
    s.editDetections(a.id, a.images[0].id, (list) => list.map((d) => (d.id === 'd_000000000000' ? { ...d, x: 0.3, y: 0.3 } : d)), [{ action: 'move', detectionId: 'd_000000000000', to: 'Viva' }]);
    while (window.__bench.squarePainted()) await frame();
    await frame();
    const t0 = performance.now();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true, cancelable: true }));
    while (!window.__bench.squarePainted()) await frame();
    return performance.now() - t0;
  });
}

try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  // A loaded shared machine takes longer than the driver's 30 s to load a page; the figures come from the page's clock.
  page.setDefaultTimeout(300_000);
  page.setDefaultNavigationTimeout(300_000);
  await page.addInitScript(() => {
    localStorage.setItem('vireta.session', JSON.stringify({ email: 'bench@lab.org', name: 'Bench', method: 'password' }));
  });
  await page.addInitScript(pageHelpers);
  await page.goto(url);
  await page.waitForFunction(() => window.__viretaStore?.getState().ready);
  const root = await page.evaluate(() => window.__viretaStore.getState().settings.projectsDir);

  // One 4096 × 4096 picture of cells, encoded by the browser, stored for every project.
  const png = await cellPicturePng(page, SIDE);

  for (const c of CASES) {
    c.id = `p_bench${String(c.detections).padStart(9, '0')}`;
    mkdirSync(join(root, c.id, 'images'), { recursive: true });
    writeFileSync(join(root, c.id, 'images', 'img_bench000000000001.png'), Buffer.from(png, 'base64'));
    writeFileSync(join(root, c.id, 'project.json'), JSON.stringify({
      id: c.id, name: `Bench ${c.name}`, description: '', provider: 'gemini', model: 'gemini-3.8-flash', createdAt: 1, updatedAt: 1,
      labels: LABELS, trainingImages: [], prompt: { about: '', rules: '', versions: [] }, schemaVersion: 1,
      analyses: [{
        id: 'a_bench00000000001', name: 'Lote', createdAt: 1, status: 'done', labelsSnapshot: LABELS,
        images: [{ id: 'img_bench000000000001', name: 'grande.png', width: SIDE, height: SIDE, status: 'done', detections: detections(c.detections) }],
      }],
    }));
    c.open = [];
    c.undo = [];
  }

  const loadBefore = loadavg()[0];
  // One open first, not counted: the first of a page's life also pays for compiling its code.
  await openBatch(page, CASES[0].id);
  await timeOpen(page, false);
  // Runs alternate between the cases, so a drift of the machine touches all of them alike.
  for (let run = 0; run < RUNS; run++) {
    for (const c of CASES) {
      await openBatch(page, c.id);
      c.open.push(await profiled(page, process.env.PROFILE === 'open' && c === CASES.at(-1), () => timeOpen(page, c.detections > 0)));
    }
  }
  for (const c of CASES.filter((x) => x.detections > 0)) {
    await openBatch(page, c.id);
    await timeOpen(page, true);
    c.undo.push(...(await profiled(page, process.env.PROFILE === 'undo' && c === CASES.at(-1), async () => {
      const times = [];
      for (let i = 0; i < UNDOS; i++) times.push(await timeUndo(page));
      return times;
    })));
    // SHOT=file.png keeps what the largest case looks like, to be looked at.
    if (process.env.SHOT && c === CASES.at(-1)) await page.screenshot({ path: process.env.SHOT });
  }

  const fmt = (x) => x.toFixed(1).padStart(8);
  const row = (label, values, anchor) => {
    const s = stats(values);
    console.log(`${label.padEnd(30)} ${fmt(s.min)} ${fmt(s.median)} ${fmt(s.max)}   ${(s.median / stats(anchor).median).toFixed(2)}`);
  };
  const [empty, one, full] = CASES;
  console.log(`Analysis image editor, ${SIDE}×${SIDE} picture, ${RUNS} opens and ${UNDOS} undos per case, ms (Chromium, serve mode)`);
  console.log('case                               min   median      max   ×anchor (median)');
  row('open, no detections (anchor)', empty.open, empty.open);
  row('open, 1 detection', one.open, empty.open);
  row('open, 5000 detections', full.open, empty.open);
  row('undo of a move, 1 (anchor)', one.undo, one.undo);
  row('undo of a move, 5000', full.undo, one.undo);
  const ratios = full.open.map((t, i) => t / empty.open[i]);
  const r = stats(ratios);
  console.log(`open 5000 / open empty of the same run: min ${r.min.toFixed(2)} / median ${r.median.toFixed(2)} / max ${r.max.toFixed(2)} (goal <= 1.5)`);
  console.log(`load average (1 min) before / after: ${loadBefore.toFixed(1)} / ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`);
} finally {
  await browser.close();
  server.kill('SIGTERM');
  await new Promise((r) => server.once('exit', r));
  rmSync(home, { recursive: true, force: true });
}
