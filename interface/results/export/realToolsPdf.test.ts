// @vitest-environment node
// The PDF report checked by qpdf and read back by poppler.
// In CI a missing program fails the suite (scripts/setup installs them), and so it does under
// scripts/test; elsewhere its checks are skipped (realTools.testkit.ts).

import { expect, it } from 'vitest';
import { buildPdfReport } from './pdf';
import { NOW, fullAnalysis, labAnalysis, scratchFolder, withTools } from './realTools.testkit';
import { checkPdf, pdfWords } from './toolChecks.testkit';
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
