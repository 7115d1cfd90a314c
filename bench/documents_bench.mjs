#!/usr/bin/env node
// Adding a 30 MB PDF (read, page count, stored) in serve mode and in the window, and the
// notes file of a project of 200 analyses.
//   VIRETA_EXE=build/test/vireta node bench/documents_bench.mjs
//
// References measured in the same invocation ("anchors"):
// - `cp` of the same file on the same disk;
// - the transport alone: the same bytes read and written through the channel without
//   the page count or the record (serve: read_local_file + write_doc; window: read_doc +
//   write_doc, since only a dialog or a drop can grant a picked path there);
// - for CONTEXTO.md, JSON.stringify of the same project, which every save pays anyway.
// RUNS (default 5) runs of each; min / median / max in ms.

import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from '../interface/node_modules/playwright-core/index.mjs';
import pdfLib from '../interface/node_modules/pdf-lib/cjs/index.js';

const RUNS = Number(process.env.RUNS ?? 5);
const PAPER_PAGES = 30;
const { PDFDocument, StandardFonts } = pdfLib;
const SIZE = 31_000_000;
const ANALYSES = 200;
const here = import.meta.dirname;
const exe = process.env.VIRETA_EXE && resolve(process.env.VIRETA_EXE);
if (!exe) {
  console.error('VIRETA_EXE must name a test build of vireta (-DVIRETA_TEST_HOOKS=ON)');
  process.exit(2);
}
const work = mkdtempSync(join(tmpdir(), 'vireta-docbench-'));
const children = [];
process.on('exit', () => {
  for (const c of children) if (c.exitCode === null) c.kill('SIGKILL');
  rmSync(work, { recursive: true, force: true });
});

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s.at(-1) };
};
const fmt = (xs) => {
  const { min, median, max } = stats(xs);
  return `${min.toFixed(1)} / ${median.toFixed(1)} / ${max.toFixed(1)} ms`;
};
const ratio = (a, b) => (stats(a).median / stats(b).median).toFixed(2);

function env(home) {
  return { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache') };
}

function lineMatching(child, pattern, ms = 120_000) {
  return new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`nothing matched ${pattern}`)), ms);
    createInterface({ input: child.stdout }).on('line', (line) => {
      const m = pattern.exec(line);
      if (m) {
        clearTimeout(timer);
        ok(m);
      }
    });
  });
}

// The file, and cp of it.
const source = join(work, 'paper.pdf');
const page = readFileSync(join(here, 'documents_page.js'), 'utf8');
{
  const head = Buffer.from('%PDF-1.4\n' + Array.from({ length: 12 }, (_, i) => `${i + 3} 0 obj << /Type /Page >> endobj\n`).join('')
    + '1 0 obj << /Type /Pages /Count 12 >> endobj\n');
  const body = Buffer.alloc(SIZE);
  for (let i = 0; i < SIZE; i += 65536) body.fill((i / 65536) % 251, i, Math.min(SIZE, i + 65536));
  head.copy(body);
  writeFileSync(source, body);
}
const cp = [];
for (let r = 0; r < RUNS; r++) {
  const t = process.hrtime.bigint();
  execFileSync('cp', [source, join(work, `copy${r}.pdf`)]);
  cp.push(Number(process.hrtime.bigint() - t) / 1e6);
  rmSync(join(work, `copy${r}.pdf`));
}

// Serve mode, in Debian's Chromium.
const serveHome = join(work, 'serve');
const serve = spawn(exe, ['--serve', '--port', '0'], { env: env(serveHome), stdio: ['ignore', 'pipe', 'inherit'] });
children.push(serve);
const url = (await lineMatching(serve, /http:\/\/127\.0\.0\.1:\d+\/#t=[0-9a-f]+/))[0];
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const tab = await browser.newPage();
// A benchmark waits as long as the machine needs: it measures, it does not judge.
tab.setDefaultTimeout(0);
await tab.addInitScript(() => localStorage.setItem('vireta.session', JSON.stringify({ email: 'ana@lab.org', name: 'Ana', method: 'password' })));
await tab.goto(url);
await tab.waitForFunction(() => window.__viretaStore?.getState().ready && window.__viretaDocuments);
// The first page of a 30-page paper drawn in the documents view, from the click on its
// row to its canvas drawn, against a 1-page paper of the same kind of page (PDF.js's own
// cost for one page): the paper's length should not count.
const paperPath = async (pages) => {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.TimesRoman);
  for (let p = 0; p < pages; p++) {
    const page = doc.addPage([595, 842]);
    for (let l = 0; l < 48; l++) page.drawText(`Página ${p + 1}, línea ${l + 1}: las células viables excluyen el azul tripano.`, { x: 50, y: 790 - l * 15, size: 10, font });
  }
  const path = join(work, `paper${pages}.pdf`);
  writeFileSync(path, await doc.save());
  return path;
};
const papers = [await paperPath(PAPER_PAGES), await paperPath(1)];
await tab.evaluate(async (paths) => {
  await window.__viretaStore.getState().createProject({ name: 'Papers', description: '', provider: 'gemini', model: 'gemini-3.8-flash' });
  window.__viretaPdfDisplay('pages');
  const granted = await window.__viretaChannel.invoke('dialog.choose', { paths });
  const { added, errors } = await window.__viretaDocuments.addDocuments(window.__viretaDocuments.pdfSourcesFromPaths(granted));
  if (added !== 2 || errors.length) throw new Error(errors.join('; '));
}, papers);
await tab.getByRole('button', { name: /^Documentos/ }).click();
await tab.locator('.doc-row').nth(1).waitFor();
const firstPage = await tab.evaluate(async (runs) => {
  const rows = [...document.querySelectorAll('.doc-row')];
  const byName = (pages) => rows.find((r) => r.title === `paper${pages}.pdf`);
  const drawn = () => new Promise((ok) => {
    const check = () => document.querySelector('canvas[data-page="1"][data-drawn]') && (watch.disconnect(), ok());
    const watch = new MutationObserver(check);
    watch.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-drawn'] });
    check();
  });
  const out = { long: [], short: [] };
  for (let r = 0; r < runs + 1; r++) {
    for (const [key, row] of [['long', byName(30)], ['short', byName(1)]]) {
      // The other paper first, so that this one opens anew.
      (key === 'long' ? byName(1) : byName(30)).click();
      await new Promise((ok) => setTimeout(ok, 300));
      const t = performance.now();
      row.click();
      await new Promise((ok) => requestAnimationFrame(ok));
      while (document.querySelector('canvas[data-page="1"][data-drawn]')) await new Promise((ok) => setTimeout(ok, 5));
      await drawn();
      // The first run warms PDF.js's module and worker and is not counted.
      if (r > 0) out[key].push(performance.now() - t);
    }
  }
  return out;
}, RUNS);
console.log(`First page of a ${PAPER_PAGES}-page PDF drawn in the documents view (serve mode), ${RUNS} runs, load ${loadavg()[0].toFixed(1)}`);
console.log(`  1-page PDF, same page (anchor)      ${fmt(firstPage.short)}`);
console.log(`  ${PAPER_PAGES}-page PDF                         ${fmt(firstPage.long)}  = ${ratio(firstPage.long, firstPage.short)}× anchor (goal < 1000 ms)`);

const served = await tab.evaluate(async ({ path, runs, analyses }) => {
  const store = window.__viretaStore;
  const docs = window.__viretaDocuments;
  const channel = window.__viretaChannel;
  await store.getState().createProject({ name: 'Banco', description: '', provider: 'gemini', model: 'gemini-3.8-flash' });
  const { project, settings } = store.getState();
  const root = settings.projectsDir;
  const [granted] = await channel.invoke('dialog.choose', { paths: [path] });
  const out = { transport: [], add: [], markdown: [], write: [], stringify: [] };
  for (let r = 0; r < runs; r++) {
    let t = performance.now();
    const raw = new Uint8Array(await channel.invoke('read_local_file', { path: granted, maxBytes: 31457280 }));
    await docs.docsApi.write(root, project.id, `doc_t${r}`, raw);
    out.transport.push(performance.now() - t);
    t = performance.now();
    const { added, errors } = await docs.addDocuments(docs.pdfSourcesFromPaths([granted]));
    out.add.push(performance.now() - t);
    if (added !== 1 || errors.length) throw new Error(errors.join('; '));
  }
  const added = store.getState().project.documents;
  if (added.some((d) => d.pages !== 12)) throw new Error('page count ' + added.map((d) => d.pages));

  // A project of 200 finished analyses: 10 images of 40 cells each, some corrected.
  const labels = [{ id: 'l_v', name: 'Viva', color: '#22d3ee', description: 'Núcleo claro' }, { id: 'l_m', name: 'Muerta', color: '#e879f9', description: '' }];
  const make = () => ({
    ...store.getState().project, labels,
    analyses: Array.from({ length: analyses }, (_, a) => ({
      id: `a_${a}`, name: `Análisis ${a + 1}`, createdAt: 0, startedAt: 0, status: 'done', provider: 'gemini', model: 'gemini-3.8-flash', promptVersionName: 'v1',
      images: Array.from({ length: 10 }, (_, i) => ({
        id: `img_${a}_${i}`, name: `${i}.png`, width: 1000, height: 1000, status: 'done',
        ...(i === 0 ? { reference: { complete: true, marks: Array.from({ length: 30 }, (_, k) => ({ id: `r${k}`, shape: 'rect', x: (k % 6) / 6, y: Math.floor(k / 6) / 6, w: 0.05, h: 0.05, labelId: 'l_v' })) } } : {}),
        detections: Array.from({ length: 40 }, (_, d) => ({
          id: `d_${a}_${i}_${d}`, shape: 'rect', x: (d % 6) / 6, y: Math.floor(d / 6) / 7, w: 0.05, h: 0.05, labelId: d % 7 === 0 ? 'l_m' : 'l_v', source: d % 13 === 0 ? 'manual' : 'ai',
          ...(d % 11 === 0 ? { deleted: true } : {}), ...(d % 7 === 0 ? { aiLabelId: 'l_v' } : {}),
        })),
      })),
    })),
  });
  for (let r = 0; r < runs; r++) {
    const p = make();
    let t = performance.now();
    JSON.stringify(p);
    out.stringify.push(performance.now() - t);
    t = performance.now();
    const text = window.__viretaJournal.contextMarkdown(p);
    out.markdown.push(performance.now() - t);
    t = performance.now();
    await channel.invoke('write_context', { root, id: project.id, text });
    out.write.push(performance.now() - t);
  }
  return out;
}, { path: source, runs: RUNS, analyses: ANALYSES });

await browser.close();
serve.kill('SIGTERM');

// The window, under Xvfb.
const display = `:${400 + Math.floor(Math.random() * 100)}`;
const xvfb = spawn('Xvfb', [display, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
children.push(xvfb);
await new Promise((r) => setTimeout(r, 500));
const script = page.replaceAll('__RUNS__', String(RUNS)).replaceAll('__SIZE__', String(SIZE));
const win = spawn(exe, [], { env: { ...env(join(work, 'window')), DISPLAY: display, VIRETA_TEST_PAGE_SCRIPT: script }, stdio: ['ignore', 'pipe', 'inherit'] });
children.push(win);
const report = (await lineMatching(win, /vireta-test: bench (.*)$/))[1];
if (report.startsWith('failed')) throw new Error(report);
const windowRuns = JSON.parse(report).window;
win.kill('SIGKILL');
xvfb.kill();

const mb = SIZE / 1e6;
const wt = windowRuns.map((r) => r.transport);
const wa = windowRuns.map((r) => r.add);
console.log(`Adding a ${mb} MB PDF, ${RUNS} runs, min / median / max`);
console.log(`  cp of the file                      ${fmt(cp)}`);
console.log(`  serve: transport alone (read+write) ${fmt(served.transport)}`);
console.log(`  serve: addDocuments                 ${fmt(served.add)}  = ${ratio(served.add, served.transport)}× transport, ${ratio(served.add, cp)}× cp`);
console.log(`  window: transport alone             ${fmt(wt)}  (${(mb / (stats(wt).median / 1000)).toFixed(1)} MB/s both ways)`);
console.log(`  window: read + count + store        ${fmt(wa)}  = ${ratio(wa, wt)}× transport, ${ratio(wa, cp)}× cp`);
console.log(`  window: of which the page count     ${fmt(windowRuns.map((r) => r.count))}`);
console.log(`CONTEXTO.md of ${ANALYSES} analyses (2000 images, 80000 cells), ${RUNS} runs`);
console.log(`  JSON.stringify of the project       ${fmt(served.stringify)}`);
console.log(`  contextMarkdown                     ${fmt(served.markdown)}  = ${ratio(served.markdown, served.stringify)}× stringify`);
console.log(`  write_context                       ${fmt(served.write)}`);
const total = served.markdown.map((m, i) => m + served.write[i]);
console.log(`  notes file in all                   ${fmt(total)}  (goal < 100 ms)`);
process.exit(0);
