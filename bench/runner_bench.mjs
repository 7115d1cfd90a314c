#!/usr/bin/env node
// The analysis runner against the model stand-in with a fixed latency: 20 pictures of
// 2 × 2 tiles (80 requests) at 200 ms per request, in Debian's Chromium against serve mode.
//   testing/with-keyring env VIRETA_EXE=build/test/vireta node bench/runner_bench.mjs
//
// With four requests in flight the ideal is 80 / 4 × 0.2 s = 4 s. The reference of the
// same invocation ("anchor") sends 80 already encoded tiles through the same relay, four at
// a time, with no runner around them: what the transport and the stand-in allow. While the
// runner works, the page records the time between animation frames and its long tasks,
// and counts the frames that came more than 50 ms after the one before (the goal: none).
// RUNS (default 5) runs of the whole batch; the first figures are also printed per run.
// STRESS=4 runs `stress-ng --cpu 4` beside it for the whole measurement (ended by its pid).
// The 1-minute load average is read at each run's end. PROFILE=run prints the heaviest
// functions of a CPU profile of the page over the last run.

import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchChromium, profiled, startServeWithStandin, stats } from './serve.mjs';

const RUNS = Number(process.env.RUNS ?? 5);
const IMAGES = 20;
const SIDE = 2400; // cut into 2 × 2 tiles of 1536 px by the default tiling
const CELLS = 30;
const LATENCY_MS = 200;
const IDEAL_MS = ((IMAGES * 4) / 4) * LATENCY_MS;
const KEYS = { gemini: 'test-gemini-key', openai: 'sk-test-openai-key', anthropic: 'sk-ant-test-anthropic-key' };
const root = resolve(import.meta.dirname, '..');
const exe = process.env.VIRETA_EXE && resolve(process.env.VIRETA_EXE);
if (!exe) {
  console.error('VIRETA_EXE must name a test build of vireta (-DVIRETA_TEST_HOOKS=ON)');
  process.exit(2);
}



const STRESS = Number(process.env.STRESS ?? 0);
const stress = STRESS > 0 ? spawn('stress-ng', ['--cpu', String(STRESS), '--quiet'], { stdio: 'ignore' }) : undefined;
const work = mkdtempSync(join(tmpdir(), 'vireta-bench-'));
const { standin, control, server, url } = await startServeWithStandin(exe, work, LATENCY_MS);
const browser = await launchChromium();

/**
 * TIMES=1: where a run's time goes. Each provider request as the page saw it (left, back)
 * beside the stand-in's own times (head read, body read, answered); the picture
 * preparation calls; and how many requests were in flight at the page and at the stand-in,
 * over the run's time.
 */
function explainWaits(run, log) {
  const t = (epoch) => epoch - run.startEpoch;
  const requests = run.channel.filter((c) => c.command === 'provider_request').sort((a, b) => a.left - b.left);
  const served = log.map((e) => ({ head: e.headTime * 1000, body: e.time * 1000, answered: e.answeredTime * 1000 })).sort((a, b) => a.head - b.head);
  const others = new Map();
  for (const c of run.channel.filter((c) => c.command !== 'provider_request')) {
    const o = others.get(c.command) ?? { n: 0, ms: 0, max: 0 };
    o.n += 1;
    o.ms += c.back - c.left;
    o.max = Math.max(o.max, c.back - c.left);
    others.set(c.command, o);
  }
  // Time with k in flight, for k = 0..; intervals as [start, end] epoch ms.
  const inFlight = (spans) => {
    const edges = spans.flatMap(([a, b]) => [[a, 1], [b, -1]]).sort((x, y) => x[0] - y[0] || x[1] - y[1]);
    const by = [];
    let n = 0;
    let at = run.startEpoch;
    for (const [when, d] of edges) {
      by[n] = (by[n] ?? 0) + (when - at);
      n += d;
      at = when;
    }
    by[0] = (by[0] ?? 0) + (run.endEpoch - at);
    return Array.from(by, (v) => ((v ?? 0) / 1000).toFixed(1)).join(' / ');
  };
  const med = (xs) => stats(xs).median.toFixed(0);
  const n = Math.min(requests.length, served.length);
  const pageMs = requests.map((c) => c.back - c.left);
  const standinMs = served.map((e) => e.answered - e.head);
  console.log(`  requests: page ${requests.length}, stand-in ${served.length}; round trip at the page median ${med(pageMs)} ms (max ${stats(pageMs).max.toFixed(0)}), at the stand-in ${med(standinMs)} ms (body read ${med(served.map((e) => e.body - e.head))} ms)`);
  if (n === requests.length) {
    // Matched in order of leaving and arriving: with four in flight the order may swap, the medians hold.
    console.log(`  page to stand-in ${med(requests.map((c, i) => served[i].head - c.left))} ms, stand-in answer to page ${med(requests.map((c, i) => c.back - served[i].answered))} ms (medians)`);
  }
  console.log(`  seconds with 0 / 1 / 2 / 3 / 4 / … requests in flight, page: ${inFlight(requests.map((c) => [c.left, c.back]))}`);
  // How long a slot stayed empty: each request that left is matched with the earliest
  // slot freed by an answer before it (the first four fill slots that were never used).
  const events = requests.flatMap((c) => [[c.left, 'left'], [c.back, 'back']]).sort((x, y) => x[0] - y[0]);
  const freed = [];
  const waits = [];
  let started = 0;
  for (const [when, kind] of events) {
    if (kind === 'back') freed.push(when);
    else if (started++ >= 4 && freed.length > 0) waits.push(when - freed.shift());
  }
  if (waits.length > 0) {
    const w = stats(waits);
    console.log(`  slot refilled after an answer: median ${w.median.toFixed(0)} ms, max ${w.max.toFixed(0)} ms, ${(waits.reduce((a, b) => a + b, 0) / 1000).toFixed(2)} s in all (${waits.filter((x) => x > 30).length} waits over 30 ms)`);
  }
  console.log(`  same at the stand-in: ${inFlight(served.map((e) => [e.head, e.answered]))}`);
  console.log(`  first request left at ${t(requests[0]?.left ?? run.endEpoch).toFixed(0)} ms, last back at ${t(requests.at(-1)?.back ?? run.startEpoch).toFixed(0)} ms of ${run.ms.toFixed(0)}`);
  const prepares = run.channel.filter((c) => c.command === 'prepare_picture');
  console.log(`  seconds with 0 / 1 / 2 / … pictures being prepared: ${inFlight(prepares.map((c) => [c.left, c.back]))}`);
  for (const [command, o] of others) console.log(`  ${command}: ${o.n} calls, ${(o.ms / 1000).toFixed(1)} s in all, longest ${o.max.toFixed(0)} ms`);
}

try {
  const pictures = Array.from({ length: IMAGES }, (_, i) => {
    const out = join(work, `cells_${i}.png`);
    const truth = JSON.parse(
      execFileSync('python3', [join(root, 'testing/synthetic_cells.py'), out, '--count', String(CELLS), '--width', String(SIDE), '--height', String(SIDE), '--seed', String(100 + i)]),
    );
    return { name: `cells_${i}.png`, count: truth.count, base64: readFileSync(out).toString('base64') };
  });

  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  // A loaded shared machine takes longer than the driver's 30 s to load a page; the figures come from the page's clock.
  page.setDefaultTimeout(300_000);
  page.setDefaultNavigationTimeout(300_000);
  await page.addInitScript(() => {
    localStorage.setItem('vireta.session', JSON.stringify({ email: 'bench@lab.org', name: 'Bench', method: 'password' }));
  });
  await page.goto(url);
  await page.waitForFunction(() => window.__viretaStore?.getState().ready);

  // A project with one label, a batch of the 20 pictures, and the keys in the keyring.
  const analysisId = await page.evaluate(async ({ keys, pictures }) => {
    for (const [provider, key] of Object.entries(keys)) await window.__viretaKeys.set(provider, key);
    const store = window.__viretaStore;
    await store.getState().refreshKeyStatus();
    await store.getState().createProject({ name: 'Banco', description: '', provider: 'gemini', model: 'gemini-3.8-flash' });
    store.getState().updateProject((p) => ({ ...p, labels: [{ id: 'l_00000000000000aa', name: 'Célula', color: '#22d3ee', description: '' }] }));
    const id = store.getState().createAnalysis();
    const sources = pictures.map((p) => ({ name: p.name, read: async () => Uint8Array.from(atob(p.base64), (c) => c.charCodeAt(0)) }));
    await store.getState().addBatchImages(id, sources);
    store.setState({ view: { kind: 'project', tab: 'analysis' } });
    return id;
  }, { keys: KEYS, pictures });

  // The anchor: 80 tiles already encoded, four at a time through the relay.
  const anchor = await page.evaluate(async ({ png, n }) => {
    const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(png), (c) => c.charCodeAt(0))], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(1536, 1536);
    canvas.getContext('2d').drawImage(bitmap, 0, 0, 1536, 1536, 0, 0, 1536, 1536);
    const jpeg = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.92 })).arrayBuffer());
    let text = '';
    for (let i = 0; i < jpeg.length; i += 0x8000) text += String.fromCharCode(...jpeg.subarray(i, i + 0x8000));
    const body = JSON.stringify({
      provider: 'gemini',
      method: 'POST',
      path: '/v1beta/models/gemini-3.8-flash:generateContent',
      body: { contents: [{ role: 'user', parts: [{ text: '## Etiquetas posibles\n- «Célula»' }, { inline_data: { mime_type: 'image/jpeg', data: btoa(text) } }] }] },
      keyOverride: null,
    });
    const headers = { 'content-type': 'application/json', 'x-vireta-token': sessionStorage.getItem('vireta.serveToken') };
    let next = 0;
    const t0 = performance.now();
    await Promise.all(Array.from({ length: 4 }, async () => {
      while (next < n) {
        next += 1;
        const res = await fetch('/__ipc/provider_request', { method: 'POST', headers, body });
        if (!res.ok) throw new Error(await res.text());
        await res.arrayBuffer();
      }
    }));
    return performance.now() - t0;
  }, { png: pictures[0].base64, n: IMAGES * 4 });

  const runs = [];
  for (let r = 0; r < RUNS; r++) {
    const run = await profiled(page, process.env.PROFILE === 'run' && r === RUNS - 1, () => page.evaluate(async (id) => {
      const store = window.__viretaStore;
      store.getState().updateAnalysis(id, (a) => ({ ...a, status: 'paused', images: a.images.map((i) => ({ ...i, status: 'pending', detections: [] })) }));
      const gaps = [];
      const longTasks = [];
      const observer = new PerformanceObserver((list) => list.getEntries().forEach((e) => longTasks.push(e.duration)));
      observer.observe({ type: 'longtask', buffered: false });
      let running = true;
      let last = performance.now();
      const frame = (t) => {
        gaps.push(t - last);
        last = t;
        if (running) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      // Every channel call of the run, as the page sees it: when it left and when its
      // answer was read (epoch ms), to set beside the stand-in's own times.
      const calls = [];
      const pageFetch = window.fetch;
      window.fetch = async (input, init) => {
        const command = String(input).startsWith('/__ipc/') ? decodeURIComponent(String(input).slice(7)) : null;
        if (!command) return pageFetch(input, init);
        const call = { command, left: performance.timeOrigin + performance.now() };
        calls.push(call);
        const res = await pageFetch(input, init);
        const body = await res.arrayBuffer();
        call.back = performance.timeOrigin + performance.now();
        return new Response(body, { status: res.status, statusText: res.statusText, headers: res.headers });
      };
      const startEpoch = Date.now();
      const t0 = performance.now();
      await store.getState().runAnalysis(id);
      const ms = performance.now() - t0;
      const endEpoch = Date.now();
      window.fetch = pageFetch;
      running = false;
      observer.disconnect();
      const a = store.getState().project.analyses.find((x) => x.id === id);
      return {
        ms,
        startEpoch,
        endEpoch,
        maxFrame: Math.max(...gaps),
        frames: gaps.length,
        framesOver50: gaps.filter((g) => g > 50).length,
        framesOver100: gaps.filter((g) => g > 100).length,
        longTaskMs: longTasks.reduce((s, d) => s + d, 0),
        longestTask: Math.max(0, ...longTasks),
        calls: a.usage.calls,
        counts: a.images.map((i) => (i.status === 'done' ? i.detections.length : -1)),
        channel: calls,
      };
    }, analysisId));
    const wrong = run.counts.filter((c, i) => c !== pictures[i].count).length;
    if (wrong > 0) throw new Error(`run ${r + 1}: ${wrong} pictures counted wrongly: ${run.counts.join(',')}`);
    // When the requests reached the stand-in: the wait before the first is the cold start
    // (reading, decoding and encoding the first pictures); after the last, its answer and
    // the run's own ending (the merge, the store and the save).
    const log = (await (await fetch(`${control}/__standin/log`)).json()).filter(
      (e) => e.method === 'POST' && e.time * 1000 >= run.startEpoch && e.time * 1000 <= run.endEpoch,
    );
    await fetch(`${control}/__standin/reset`, { method: 'POST' });
    const arrivals = log
      .map((e) => e.time * 1000 - run.startEpoch)
      .sort((a, b) => a - b);
    if (process.env.TIMES) explainWaits(run, log);
    run.firstArrival = arrivals[0];
    run.afterLast = run.endEpoch - run.startEpoch - arrivals[arrivals.length - 1];
    run.load = loadavg()[0];
    runs.push(run);
    console.log(
      `run ${r + 1}: ${(run.ms / 1000).toFixed(2)} s, load ${run.load.toFixed(1)}, first request after ${run.firstArrival.toFixed(0)} ms, end ${run.afterLast.toFixed(0)} ms after the last, longest frame ${run.maxFrame.toFixed(0)} ms, frames over 50 ms ${run.framesOver50} of ${run.frames} (over 100 ms ${run.framesOver100}), long tasks ${run.longTaskMs.toFixed(0)} ms (longest ${run.longestTask.toFixed(0)} ms)`,
    );
  }
  const time = stats(runs.map((r) => r.ms));
  const frames = stats(runs.map((r) => r.maxFrame));
  const over50 = stats(runs.map((r) => r.framesOver50));
  const load = stats(runs.map((r) => r.load));
  const fmt = (s) => `min ${(s.min / 1000).toFixed(2)} / median ${(s.median / 1000).toFixed(2)} / max ${(s.max / 1000).toFixed(2)} s`;
  console.log(`load average (1 min) at the runs' ends: min ${load.min.toFixed(1)} / median ${load.median.toFixed(1)} / max ${load.max.toFixed(1)} on ${availableParallelism()} cores${STRESS ? `, with stress-ng --cpu ${STRESS}` : ''}`);
  console.log(`requests per run: ${runs[0].calls} (${IMAGES} pictures of ${SIDE} px, ${LATENCY_MS} ms each at the stand-in)`);
  console.log(`runner:  ${fmt(time)}`);
  console.log(`anchor:  ${(anchor / 1000).toFixed(2)} s (80 encoded tiles through the relay, 4 in flight)`);
  console.log(`ideal:   ${(IDEAL_MS / 1000).toFixed(2)} s`);
  console.log(`ratio to the ideal: min ${(time.min / IDEAL_MS).toFixed(3)} / median ${(time.median / IDEAL_MS).toFixed(3)} / max ${(time.max / IDEAL_MS).toFixed(3)}; median/anchor ${(time.median / anchor).toFixed(3)} (goal: median within ${STRESS ? '1.5' : '1.2'}× the ideal)`);
  console.log(`longest frame per run: min ${frames.min.toFixed(0)} / median ${frames.median.toFixed(0)} / max ${frames.max.toFixed(0)} ms`);
  console.log(`frames over 50 ms per run: min ${over50.min} / median ${over50.median} / max ${over50.max} (goal: none)`);
} finally {
  // The page answers the close request while it is still open; then the browser goes.
  server.kill('SIGTERM');
  await new Promise((r) => server.once('exit', r));
  await browser.close();
  standin.kill('SIGTERM');
  stress?.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
}
