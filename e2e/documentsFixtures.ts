// A small paper for the documents tests, made with pdf-lib: a title page and two pages
// of findings, each line a fact the provider stand-in's reader quotes with its page.

import { PDFDocument, StandardFonts } from 'pdf-lib';

export const PAPER_PAGES = [
  ['Trypan blue viability counts', 'Smith J, Chen A, Ruiz M', 'Cytometry 2020'],
  ['Dead cells are stained blue by trypan.', 'Viable cells have a clear cytoplasm.'],
  ['Exclude cells cut by the image border.', 'Count each cell once under the 20x objective.'],
];

export async function paperPdf(pages: string[][] = PAPER_PAGES): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (const lines of pages) {
    const page = doc.addPage([595, 842]);
    lines.forEach((line, i) => page.drawText(line, { x: 50, y: 760 - i * 28, size: 18, font }));
  }
  return doc.save({ useObjectStreams: false });
}
