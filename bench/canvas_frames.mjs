#!/usr/bin/env node
// Frame times of the image canvas while panning and zooming a 4096 × 4096 picture on the
// training screen, with 0, 3000 and 10000 marks, in Debian's Chromium against serve mode.
//   VIRETA_EXE=build/test/vireta node bench/canvas_frames.mjs
//
// The page drives the gestures itself, one pointer or wheel event per animation frame,
// with the frame-rate limit off, so the time between two frames is what one frame costs
// (input, React, painting the shapes, style, raster and compositing) rather than the
// display's refresh interval. "before cb" is the time from a frame's start to the
// bench's own callback: the event it dispatched and the canvas's own frame work.
// The empty picture (0 marks) is the reference of the same run. PROFILE=1 adds the
// heaviest functions of a CPU profile per run ("(program)" is the browser's own work:
// style, layout, paint, raster).

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from '../interface/node_modules/playwright-core/index.mjs';
import { cellPicturePng, startServe } from './serve.mjs';

const COUNTS = (process.env.COUNTS ?? '0,3000,10000').split(',').map(Number);
const FRAMES = Number(process.env.FRAMES ?? 240);
const SIDE = 4096;
const exe = process.env.VIRETA_EXE && resolve(process.env.VIRETA_EXE);
if (!exe) {
  console.error('VIRETA_EXE must name a vireta executable');
  process.exit(2);
}

const home = mkdtempSync(join(tmpdir(), 'vireta-bench-'));
const { server, url } = await startServe(exe, home);

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: [
    '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-frame-rate-limit', '--disable-gpu-vsync',
  ],
});

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  return { min: v[0], median: at(0.5), p90: at(0.9), max: v[v.length - 1] };
}

/** Marks spread over the picture, 12 to 60 px across, two labels, both shapes. */
function marks(n) {
  let seed = 12345;
  const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  return Array.from({ length: n }, (_, i) => {
    const w = (12 + rnd() * 48) / SIDE;
    const h = (12 + rnd() * 48) / SIDE;
    return { id: `m_${i.toString(16).padStart(12, '0')}`, shape: i % 3 ? 'ellipse' : 'rect', x: rnd() * (1 - w), y: rnd() * (1 - h), w, h, labelId: i % 4 ? 'l_a' : 'l_b' };
  });
}

try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.addInitScript(() => {
    localStorage.setItem('vireta.session', JSON.stringify({ email: 'bench@lab.org', name: 'Bench', method: 'password' }));
  });
  await page.goto(url);
  await page.waitForFunction(() => window.__viretaStore?.getState().ready);
  const root = await page.evaluate(() => window.__viretaStore.getState().settings.projectsDir);

  // One 4096 × 4096 picture of cells, encoded by the browser, stored for every project.
  const png = await cellPicturePng(page, SIDE);

  const results = [];
  for (const n of COUNTS) {
    const id = `p_bench${String(n).padStart(9, '0')}`;
    mkdirSync(join(root, id, 'images'), { recursive: true });
    writeFileSync(join(root, id, 'images', 'img_bench000000000001.png'), Buffer.from(png, 'base64'));
    writeFileSync(join(root, id, 'project.json'), JSON.stringify({
      id, name: `Bench ${n}`, description: '', provider: 'gemini', model: 'gemini-3.8-flash', createdAt: 1, updatedAt: 1,
      labels: [{ id: 'l_a', name: 'Viva', color: '#22d3ee', description: '' }, { id: 'l_b', name: 'Muerta', color: '#e879f9', description: '' }],
      trainingImages: [{ id: 'img_bench000000000001', name: 'grande.png', width: SIDE, height: SIDE, format: 'png', bitDepth: 8, marks: marks(n), addedAt: 1 }],
      prompt: { about: '', rules: '', versions: [] }, analyses: [], schemaVersion: 1,
    }));
    await page.evaluate((id) => window.__viretaStore.getState().openProject(id), id);
    await page.waitForFunction(() => {
      const img = document.querySelector('img.ic-picture');
      return img && img.complete && img.naturalWidth > 0;
    });
    await page.evaluate(() => document.querySelector('img.ic-picture').decode());

    const cdp = process.env.PROFILE ? await page.context().newCDPSession(page) : null;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
      await cdp.send('Profiler.start');
    }
    const run = await page.evaluate(async (frames) => {
      const el = document.querySelector('.ic-root');
      const r = el.getBoundingClientRect();
      const cx = r.left + r.width / 2;
      const cy = r.top + r.height / 2;
      const settle = () => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(ok, 200))));
      async function measure(step) {
        await settle();
        const times = [];
        const script = [];
        await new Promise((done) => {
          let i = 0;
          const tick = (ts) => {
            // Callbacks queued before this one (the canvas's own frame) ran since `ts`.
            script.push(performance.now() - ts);
            times.push(ts);
            if (i === frames) return done();
            step(i++);
            requestAnimationFrame(tick);
          };
          requestAnimationFrame(tick);
        });
        const gaps = times.slice(2).map((t, k) => t - times[k + 1]);
        return { gaps, script: script.slice(2) };
      }
      const pointer = (type, x, buttons) =>
        el.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1, pointerType: 'mouse', isPrimary: true, button: type === 'pointermove' ? -1 : 1, buttons, clientX: x, clientY: cy }));
      pointer('pointerdown', cx, 4);
      const pan = await measure((i) => pointer('pointermove', cx + 150 * Math.sin(i / 15), 4));
      pointer('pointerup', cx, 0);
      const zoom = await measure((i) =>
        el.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: (Math.floor(i / 20) % 2 ? 1 : -1) * 40, clientX: cx + 80, clientY: cy - 40 })),
      );
      return { pan, zoom };
    }, FRAMES);
    if (cdp) {
      const { profile } = await cdp.send('Profiler.stop');
      const self = new Map();
      const dt = profile.timeDeltas;
      const byId = new Map(profile.nodes.map((nd) => [nd.id, nd]));
      profile.samples.forEach((id, i) => {
        const nd = byId.get(id);
        const key = `${nd.callFrame.functionName || '(anon)'} ${nd.callFrame.url.split('/').pop()}:${nd.callFrame.lineNumber}`;
        self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
      });
      console.log([...self].sort((a, b) => b[1] - a[1]).slice(0, 25).map(([k, v]) => `${v.toFixed(1).padStart(8)} ms  ${k}`).join('\n'));
    }
    results.push({ n, ...run });
  }

  const fmt = (x) => x.toFixed(2).padStart(7);
  const base = results.find((r) => r.n === 0) ?? results[0];
  console.log(`Canvas frame times, ${SIDE}×${SIDE} picture, ${FRAMES} frames per gesture, ms (frame-rate limit off)`);
  console.log('marks  gesture   min     median  p90     max     before cb  ×empty (median)');
  for (const r of results) {
    for (const g of ['pan', 'zoom']) {
      const s = stats(r[g].gaps);
      const js = stats(r[g].script).median;
      const ratio = s.median / stats(base[g].gaps).median;
      console.log(`${String(r.n).padStart(5)}  ${g.padEnd(6)} ${fmt(s.min)} ${fmt(s.median)} ${fmt(s.p90)} ${fmt(s.max)}   ${fmt(js)}   ${ratio.toFixed(2)}`);
    }
  }
} finally {
  await browser.close();
  server.kill('SIGTERM');
  await new Promise((r) => server.once('exit', r));
  rmSync(home, { recursive: true, force: true });
}
