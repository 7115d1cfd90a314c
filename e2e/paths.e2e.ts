// Paths with accented letters, "+", "&" and a blank, sent the way the page's modules send
// them (percent-encoded `x-` headers through the page's own channel), reach the files they
// name: images and documents in the projects folder, an exported file, the Cellpose interpreter.

import { mkdirSync, readFileSync, symlinkSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { expect, HOME_PREFIX, seedStorage, SIGNED_IN, test } from './fixtures';
import { getState, waitForStore } from './store';

const FAKE_CELLPOSE = resolve(__dirname, '../testing/cellpose/fake_cellpose.py');

// A 2×2 8-bit grey PNG whose top-left pixel is white: one cell for the Cellpose stand-in.
const ONE_CELL_PNG =
  '89504e470d0a1a0a0000000d494844520000000200000002080000000057dd52f8' + '0000000c49444154789c63f8cf00040005010100bb1910ae0000000049454e44ae426082';

const PROJECT = 'p_00000000000000e2';
const IMAGE = 'img_00000000000000e2';
const DOC = 'doc_00000000000000e2';

test('image, document, export and Cellpose paths with accents, "+", "&" and a blank', async ({ app, page }) => {
  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
  const root = (await getState<{ projectsDir: string }>(page, 'settings')).projectsDir;
  expect(root).toContain(HOME_PREFIX);
  // Files go only into a project that is there, as after its first save.
  mkdirSync(join(root, PROJECT), { recursive: true });

  const python = join(app.home, 'Cellpose Ñu+&', 'python 3');
  mkdirSync(join(app.home, 'Cellpose Ñu+&'));
  symlinkSync(FAKE_CELLPOSE, python);
  const report = join(app.home, 'Informe ñ+&.csv');
  const png = Array.from(Buffer.from(ONE_CELL_PNG, 'hex'));

  const result = await page.evaluate(
    async ({ root, report, python, png, ids }) => {
      const { invoke, encodeHeader } = window.__viretaChannel;
      const bytes = new Uint8Array(png);
      const place = { 'x-root': encodeHeader(root), 'x-project': encodeHeader(ids.project) };
      await invoke('write_image', bytes, { headers: { ...place, 'x-image': encodeHeader(ids.image) } });
      const back = new Uint8Array((await invoke('read_image', { root, project: ids.project, image: ids.image })) as ArrayBuffer);
      await invoke('write_doc', new TextEncoder().encode('%PDF-1.4 e2e'), { headers: { ...place, 'x-doc': encodeHeader(ids.doc) } });
      await invoke('dialog.choose', { paths: [report] });
      await invoke('write_file', new TextEncoder().encode('a;b\n'), { headers: { 'x-path': encodeHeader(report) } });
      const segmented = (await invoke('cellpose_segment', bytes, {
        headers: { 'x-python': encodeHeader(python), 'x-gpu': '0' },
      })) as { cells: unknown[] };
      return { back: Array.from(back), cells: segmented.cells.length };
    },
    { root, report, python, png, ids: { project: PROJECT, image: IMAGE, doc: DOC } },
  );

  expect(result).toEqual({ back: png, cells: 1 });
  expect(Array.from(readFileSync(join(root, PROJECT, 'images', `${IMAGE}.png`)))).toEqual(png);
  expect(readFileSync(join(root, PROJECT, 'docs', `${DOC}.pdf`), 'latin1')).toBe('%PDF-1.4 e2e');
  expect(readFileSync(report, 'utf8')).toBe('a;b\n');
});
