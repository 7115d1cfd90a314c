#!/usr/bin/env node
// A batch of 14 mixed microscope pictures (16-bit, 12-bit and RGB TIFFs, PNGs, JPEGs;
// bench/batch_pictures.py) imported into one new analysis through the screens, then
// analysed against the model stand-in, in Debian's Chromium against serve mode:
//   testing/with-keyring env VIRETA_EXE=build/bench/vireta node bench/batch_bench.mjs
//
// The import is timed from the click on "Abrir" in the file dialog to the 14 pictures in
// the batch's grid, and to their thumbnails drawn; the analysis from the click on
// "Analizar" in its dialog to the batch done. The goal: the import (to the thumbnails
// drawn) takes less than the analysis of the same batch. The stand-in
// answers each request after LATENCY_MS (default 4000: a detection request to a hosted
// model with a picture of 1536 px takes seconds), four requests in flight as the runner
// sends them. RUNS (default 3) new analyses of the same pictures; min / median / max of
// both and of their ratio per run, with the 1-minute load average at each run's end.
// Times come from the page's clock; the driver only clicks.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchChromium, startServeWithStandin, stats } from './serve.mjs';

const RUNS = Number(process.env.RUNS ?? 3);
const LATENCY_MS = Number(process.env.LATENCY_MS ?? 4000);
const KEYS = { gemini: 'test-gemini-key', openai: 'sk-test-openai-key', anthropic: 'sk-ant-test-anthropic-key' };
const root = resolve(import.meta.dirname, '..');
const exe = process.env.VIRETA_EXE && resolve(process.env.VIRETA_EXE);
if (!exe) {
  console.error('VIRETA_EXE must name a test build of vireta (-DVIRETA_TEST_HOOKS=ON)');
  process.exit(2);
}


const secs = (s) => `min ${(s.min / 1000).toFixed(1)} / median ${(s.median / 1000).toFixed(1)} / max ${(s.max / 1000).toFixed(1)} s`;

const work = mkdtempSync(join(tmpdir(), 'vireta-batchbench-'));
// The pictures lie in the home folder, where the in-page file dialog opens.
const pictures = JSON.parse(execFileSync('/usr/bin/python3', [join(root, 'bench/batch_pictures.py'), work], { encoding: 'utf8' }));
const { standin, control, server, url } = await startServeWithStandin(exe, work, LATENCY_MS);
const browser = await launchChromium();

/**
 * Resolves with the page's time from the first click on the button named `name` until the
 * condition holds: "grid", `arg` pictures in the batch's grid; "shown", their thumbnails
 * decoded too; "done", analysis `arg` done.
 */
function timeFromClick(page, name, condition, arg) {
  return page.evaluate(
    ([name, condition, arg]) =>
      new Promise((ok) => {
        const done = () => {
          const cards = document.querySelectorAll('[data-image-id]');
          if (condition === 'grid') return cards.length >= arg;
          if (condition === 'shown')
            return cards.length >= arg && [...cards].every((c) => c.querySelector('img')?.complete && c.querySelector('img').naturalWidth > 0);
          const s = window.__viretaStore.getState();
          return !s.runner.active && s.project.analyses.find((a) => a.id === arg)?.status === 'done';
        };
        let t0 = null;
        const onClick = (e) => {
          const button = e.target instanceof Element ? e.target.closest('button') : null;
          if (t0 === null && button?.textContent?.trim() === name) t0 = performance.now();
        };
        document.addEventListener('click', onClick, { capture: true });
        const check = () => {
          if (t0 !== null && done()) {
            document.removeEventListener('click', onClick, { capture: true });
            ok(performance.now() - t0);
          } else setTimeout(check, 10);
        };
        check();
      }),
    [name, condition, arg],
  );
}

try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  // A loaded shared machine takes longer than the driver's 30 s for some steps; the figures come from the page's clock.
  page.setDefaultTimeout(600_000);
  page.setDefaultNavigationTimeout(300_000);
  await page.addInitScript(() => {
    localStorage.setItem('vireta.session', JSON.stringify({ email: 'bench@lab.org', name: 'Bench', method: 'password' }));
  });
  await page.goto(url);
  await page.waitForFunction(() => window.__viretaStore?.getState().ready);
  await page.evaluate(async (keys) => {
    for (const [provider, key] of Object.entries(keys)) await window.__viretaKeys.set(provider, key);
    const store = window.__viretaStore;
    await store.getState().refreshKeyStatus();
    await store.getState().createProject({ name: 'Banco', description: '', provider: 'gemini', model: 'gemini-3.8-flash' });
    store.getState().updateProject((p) => ({ ...p, labels: [{ id: 'l_00000000000000aa', name: 'Célula', color: '#22d3ee', description: '' }] }));
    store.setState({ view: { kind: 'project', tab: 'analysis' } });
  }, KEYS);

  const runs = [];
  for (let r = 0; r < RUNS; r++) {
    const before = await page.evaluate(() => window.__viretaStore.getState().project.analyses.map((a) => a.id));
    await page.getByRole('button', { name: 'Nuevo análisis' }).last().click();
    await page.getByRole('button', { name: 'Agregar imágenes' }).first().click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('heading', { name: 'Agregar imágenes' }).waitFor();
    for (const p of pictures) await dialog.getByRole('option', { name: p.name }).click();
    const imported = timeFromClick(page, 'Abrir', 'grid', pictures.length);
    const shown = timeFromClick(page, 'Abrir', 'shown', pictures.length);
    await dialog.getByRole('button', { name: 'Abrir' }).click();
    const importMs = await imported;
    const shownMs = await shown;
    const id = await page.evaluate((before) => window.__viretaStore.getState().project.analyses.find((a) => !before.includes(a.id)).id, before);

    await page.getByRole('button', { name: `Analizar ${pictures.length}` }).click();
    const confirm = page.getByRole('dialog');
    await confirm.getByRole('heading', { name: `Analizar ${pictures.length} imágenes` }).waitFor();
    const analysed = timeFromClick(page, 'Analizar', 'done', id);
    await confirm.getByRole('button', { name: 'Analizar', exact: true }).click();
    const analysisMs = await analysed;
    const result = await page.evaluate((id) => {
      const a = window.__viretaStore.getState().project.analyses.find((x) => x.id === id);
      return { calls: a.usage?.calls ?? 0, counts: Object.fromEntries(a.images.map((i) => [i.name, i.detections.filter((d) => !d.deleted).length])) };
    }, id);
    const exact = pictures.filter((p) => result.counts[p.name] === p.count).length;
    const run = { importMs, shownMs, analysisMs, calls: result.calls, exact, load: loadavg()[0] };
    runs.push(run);
    console.log(
      `run ${r + 1}: import ${(importMs / 1000).toFixed(1)} s (thumbnails drawn ${(shownMs / 1000).toFixed(1)} s), analysis ${(analysisMs / 1000).toFixed(1)} s (${run.calls} requests), ` +
        `import/analysis ${(shownMs / analysisMs).toFixed(2)}, counts exact ${exact} of ${pictures.length}, load ${run.load.toFixed(1)}`,
    );
  }
  const imports = stats(runs.map((r) => r.importMs));
  const analyses = stats(runs.map((r) => r.analysisMs));
  const shownStats = stats(runs.map((r) => r.shownMs));
  const ratios = stats(runs.map((r) => r.shownMs / r.analysisMs));
  const load = stats(runs.map((r) => r.load));
  const megabytes = pictures.reduce((s, p) => s + p.bytes, 0) / 1048576;
  console.log(`\n${pictures.length} mixed pictures (${megabytes.toFixed(0)} MiB), ${RUNS} runs, stand-in latency ${LATENCY_MS} ms per request`);
  console.log(`import through the screens: ${secs(imports)} to the pictures in the grid, ${secs(shownStats)} to their thumbnails drawn`);
  const ideal = (Math.ceil(runs[0].calls / 4) * LATENCY_MS) / 1000;
  console.log(`analysis of the batch:      ${secs(analyses)} (ideal ${ideal.toFixed(1)} s: ${runs[0].calls} requests, 4 in flight)`);
  console.log(
    `import (thumbnails drawn) / analysis per run:  min ${ratios.min.toFixed(2)} / median ${ratios.median.toFixed(2)} / max ${ratios.max.toFixed(2)} (goal: under 1 -> ${ratios.max < 1 ? 'met in every run' : 'missed'})`,
  );
  console.log(
    `load average (1 min) at the runs' ends: min ${load.min.toFixed(1)} / median ${load.median.toFixed(1)} / max ${load.max.toFixed(1)} on ${availableParallelism()} cores`,
  );
} finally {
  server.kill('SIGTERM');
  await new Promise((r) => server.once('exit', r));
  await browser.close();
  standin.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
}
