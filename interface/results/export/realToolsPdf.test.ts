// @vitest-environment node
// The PDF report checked by qpdf and read back by poppler.
// In CI a missing program fails the suite (scripts/setup installs them), and so it does under
// scripts/test; elsewhere its checks are skipped (realTools.testkit.ts).

import { expect, it } from 'vitest';
import { buildPdfReport } from './pdf';
import { NOW, fullAnalysis, labAnalysis, scratchFolder, withTools } from './realTools.testkit';
import { checkPdf, pdfWords } from './toolChecks.testkit';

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

  it('prints Greek and the unit signs as written; names wrap between words and line up on the left', async () => {
    const { project, summary } = labAnalysis();
    const path = write('laboratorio.pdf', await buildPdfReport(project, summary, { prices: {}, now: NOW }));
    const pdf = checkPdf(path);
    expect(pdf.text).toContain('Linfocitos TNF-α · Lote 1');
    expect(pdf.text).toContain('Muertas, apoptóticas');
    expect(pdf.text).not.toContain('?');

    const table = pdfWords(path).filter((w) => w.page === 2);
    const texts = new Set(table.map((w) => w.text));
    const words = ['Imagen', 'Campo', 'grande', 'linfocitos', 'activados', 'Control', 'TNF-α', 'ng/mL', 'µm/px', '(µm)', '(cél/mm²)'];
    for (const word of words) expect(texts, word).toContain(word);
    // Each name begins at the left of its column, under the header.
    const header = table.find((w) => w.text === 'Imagen')!;
    const starts = table.filter((w) => w.text === 'Campo' || w.text === 'célula');
    expect(starts).toHaveLength(4);
    starts.forEach((w) => expect(Math.abs(w.xMin - header.xMin), w.text).toBeLessThan(0.5));
  });
});
