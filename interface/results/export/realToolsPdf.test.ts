// @vitest-environment node
// The PDF report checked by qpdf and read back by poppler.
// In CI a missing program fails the suite (scripts/setup installs them), and so it does under
// scripts/test; elsewhere its checks are skipped (realTools.testkit.ts).

import { beforeAll, describe, expect, it } from 'vitest';
import { buildPdfReport } from './pdf';
import { NOW, fullAnalysis, labAnalysis, scratchFolder, withTools } from './realTools.testkit';
import { type PdfWord, checkPdf, pdfWords } from './toolChecks.testkit';
import type { Table } from './cells';
import { fixtureProject } from './exportFixtures.testkit';
import { summarizeAnalysis } from '../summary/summary';
import { perImageTable } from './tables';

const write = scratchFolder();

withTools(['qpdf', 'poppler'], 'the PDF in qpdf and poppler', () => {
  it('is a sound A4 file with its font embedded, whose text shows the totals on numbered pages', async () => {
    const { project, summary } = fullAnalysis();
    const pdf = checkPdf(write('informe.pdf', await buildPdfReport(project, summary, { prices: {}, now: NOW })));
    expect(pdf.qpdf).toMatch(/No syntax or stream encoding errors found/);
    expect(pdf.pageSize).toBe('595.28 x 841.89 pts (A4)');
    // name, type, encoding, emb, sub, uni: both faces embedded, with a map back to Unicode.
    const fonts = pdf.fonts.split('\n').filter((line) => /^\S*DejaVuSans /.test(line));
    expect(fonts).toHaveLength(2);
    fonts.forEach((line) => expect(line).toMatch(/CID TrueType\s+Identity-H\s+yes\s+\S+\s+yes/));
    expect(pdf.fonts).not.toMatch(/Helvetica/);
    const pages = pdf.text.split('\f').filter((p) => p.trim() !== '');
    expect(pages).toHaveLength(pdf.pages);
    pages.forEach((page, i) => expect(page).toMatch(new RegExp(`\\b${i + 1} ?/ ?${pdf.pages}\\s*$`)));
    expect(pages[0]).toMatch(/Informe de resultados/);
    expect(pages[0]).toMatch(new RegExp(`Total de células[\\s\\S]*${summary.total}`));
    const last = pages.at(-1)!;
    expect(last).toMatch(new RegExp(`Total\\s+(-\\s+)*${summary.byLabel.map((l) => l.total).join('\\s+')}\\s+${summary.total}`));
    expect(last).toContain('fallida.png');
    expect(last).toContain('célula;2.tif');
  });

  it('prints Greek, Hebrew, Arabic and the unit signs as written; fourteen columns read whole, names line up on the left', async () => {
    const { project, summary } = labAnalysis();
    const table = perImageTable(summary, project);
    expect(table[0]).toHaveLength(14);
    const path = write('laboratorio.pdf', await buildPdfReport(project, summary, { prices: {}, now: NOW }));
    const pdf = checkPdf(path);
    expect(pdf.qpdf).toMatch(/No syntax or stream encoding errors found/);
    const text = readingOrder(pdf.text);
    // The title runs left to right as the document does; poppler sets the space by a Hebrew word aside.
    expect(text).toMatch(/תאי ?T · Linfocitos TNF-α · ניסוי שלישי/);
    expect(text).toContain('Muertas, apoptóticas');
    expect(text).toContain('שדה');
    expect(text).toContain('سارة');
    expect(pdf.text).not.toContain('?');

    const latin = tableWords(path, table);
    for (const word of ['tratado', '1.png', '0,325', '15,3', 'Pocillo', 'Condición', 'Réplica', 'Operador', '(cél/mm²)', 'Diámetro']) {
      expect(
        latin.map((w) => w.text),
        word,
      ).toContain(word);
    }

    // Each name begins at the left of its column, under the header.
    const header = latin.find((w) => w.text === 'Imagen')!;
    const starts = latin.filter((w) => ['tratado', 'Campo', 'célula'].includes(w.text));
    expect(starts).toHaveLength(3);
    starts.forEach((w) => expect(Math.abs(w.xMin - header.xMin), w.text).toBeLessThan(0.5));
  });

  it('a table wider than a turned page continues its columns on the next, the names repeated', async () => {
    const project = fixtureProject({ images: 3, perImage: 6, pixelSizeUm: 0.325, meta: true });
    project.labels = [
      ...project.labels,
      ...Array.from({ length: 40 }, (_, k) => ({ id: `l_t${k}`, name: `Tipo celular ${k + 1}`, color: '#888', description: '' })),
    ];
    project.analyses[0].labelsSnapshot = project.labels;
    const summary = summarizeAnalysis(project.analyses[0], project.labels);
    const table = perImageTable(summary, project);
    const path = write('ancho.pdf', await buildPdfReport(project, summary, { prices: {}, now: NOW }));
    const words = tableWords(path, table);
    const pages = new Set(words.filter((w) => w.text === 'Imagen').map((w) => w.page));
    expect(pages.size).toBeGreaterThan(1);
    for (const page of pages) expect(words.filter((w) => w.page === page && w.text === 'campo_2.png')).toHaveLength(1);
    expect(words.map((w) => w.text)).toContain('Diámetro');
    // The pages are turned: words stand past the width of an upright page.
    expect(Math.max(...words.map((w) => w.xMin))).toBeGreaterThan(600);
  });

  describe('a table over several pages, wider than a turned page, named in Hebrew and Arabic', () => {
    // Names of one to four lines, so that rows of several heights meet the page ends.
    const NAMES = ['ראשונה {i}.png', 'الأولى الثانية {i}.tif', 'campo {i}.png', 'שדה ראשון של דגימה {i}.tif'];
    const IMAGES = 70;
    let path = '';
    beforeAll(async () => {
      const project = fixtureProject({ images: IMAGES, perImage: 6, names: NAMES });
      project.labels = [
        project.labels[0],
        { ...project.labels[1], name: 'תאים מתים' },
        ...Array.from({ length: 40 }, (_, k) => ({ id: `l_t${k}`, name: `Tipo celular ${k + 1}`, color: '#888', description: '' })),
      ];
      project.analyses[0].labelsSnapshot = project.labels;
      const summary = summarizeAnalysis(project.analyses[0], project.labels);
      path = write('continuada.pdf', await buildPdfReport(project, summary, { prices: {}, now: NOW }));
    });

    it('reads right to left on every page: the header repeated on each page and the names beside each further set of columns', () => {
      const pdf = checkPdf(path);
      const pages = pdf.text.split('\f');
      const first = pages.findIndex((page) => page.includes('Conteo por imagen'));
      const table = pages.slice(first).filter((page) => page.includes('Imagen'));
      expect(table.length).toBeGreaterThan(3);
      const known = new Set([...NAMES, 'תאים מתים'].flatMap((name) => name.normalize('NFKC').split(' ')).filter((w) => RIGHT_TO_LEFT.test(w)));
      const read = new Set<string>();
      table.forEach((page, i) => {
        const words = readingOrder(page)
          .split(/\s+/)
          .filter((w) => RIGHT_TO_LEFT.test(w));
        expect(words.length, `page ${first + i + 1}`).toBeGreaterThan(0);
        expect(
          words.filter((w) => !known.has(w)),
          `page ${first + i + 1}`,
        ).toEqual([]);
        words.forEach((w) => read.add(w));
      });
      expect([...read].sort()).toEqual([...known].sort());
    });

    it('keeps each row whole on one page: no page begins with the end of a name, away from its counts', () => {
      const words = pdfWords(path);
      const first = words.find((w) => w.text === 'Conteo')!.page;
      const drawn = new Map<string, number>();
      let pages = 0;
      for (let page = first; words.some((w) => w.page === page); page++) {
        const on = words.filter((w) => w.page === page);
        const header = on.find((w) => w.text === 'Imagen');
        if (!header) break;
        pages++;
        const line = (w: PdfWord) => on.filter((o) => Math.abs(o.yMin - w.yMin) < 0.5);
        // The first column's lines, from under its header to the footer: each begins at the header's left.
        const footer = on.find((w) => w.text === 'Total' && Math.abs(w.xMin - header.xMin) < 0.5)?.yMin ?? Infinity;
        const column = on
          .filter((w) => Math.abs(w.xMin - header.xMin) < 0.5 && w.yMin > header.yMin + 0.5 && w.yMin < footer - 0.5)
          .sort((a, b) => a.yMin - b.yMin);
        expect(column.length, `page ${page}`).toBeGreaterThan(0);
        // A row's counts stand on its first line; the lines under it, up to the next such, hold the rest of its name.
        const rows: PdfWord[][] = [];
        for (const w of column) {
          if (line(w).some((o) => /^\d+$/.test(o.text))) rows.push([]);
          expect(rows.length, `page ${page} begins with "${w.text}", without counts`).toBeGreaterThan(0);
          rows.at(-1)!.push(...line(w));
        }
        for (const row of rows) {
          const ends = row.filter((w) => /^\d+\.(png|tif)$/.test(w.text)).map((w) => w.text);
          expect(ends, `page ${page}: ${row.map((w) => w.text).join(' ')}`).toHaveLength(1);
          drawn.set(ends[0], (drawn.get(ends[0]) ?? 0) + 1);
        }
      }
      // Every name whole beside each set of columns, and those are several.
      expect(drawn.size).toBe(IMAGES);
      const times = new Set(drawn.values());
      expect(times.size).toBe(1);
      const sets = [...times][0];
      expect(sets).toBeGreaterThan(1);
      expect(pages).toBeGreaterThan(sets);
    });
  });
});

const RIGHT_TO_LEFT = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc]/;

/**
 * The left-to-right words poppler finds on the per-image table's pages, after checking that each
 * is a whole word of a cell: no line break cuts one.
 */
function tableWords(path: string, table: Table) {
  const cellWords = new Set(
    table
      .flatMap((row) => row.map((c) => (c === null || c === '' ? '-' : typeof c === 'number' ? String(c).replace('.', ',') : c)))
      .flatMap((t) => t.split(/\s+/)),
  );
  const all = pdfWords(path);
  const first = all.find((w) => w.text === 'Conteo')!.page;
  const words = all.filter((w) => w.page >= first && !RIGHT_TO_LEFT.test(w.text));
  const heading = ['Conteo', 'por', 'imagen'];
  const pageNumber = /^\d+$|^\/$/;
  expect(words.map((w) => w.text).filter((t) => !cellWords.has(t) && !heading.includes(t) && !pageNumber.test(t))).toEqual([]);
  return words;
}

/** Extracted text as a person reads it: without poppler's direction marks, Arabic letters in their plain forms. */
function readingOrder(text: string): string {
  return text.replace(/[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, '').normalize('NFKC');
}
