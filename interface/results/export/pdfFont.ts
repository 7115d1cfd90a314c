// The report's font, DejaVu Sans from Debian's fonts-dejavu-core (fonts/ links to it, so the
// build inlines the package's file): it draws Latin, Greek and the unit signs, so "TNF-α" and
// "TNF-β" print as written. jsPDF embeds only the glyphs a report uses.

import type { jsPDF } from 'jspdf';

export const PDF_FONT = 'DejaVuSans';

let loading: Promise<[string, string]> | null = null;

/** The two faces as base64, loaded once: the chunk is only fetched by the first PDF. */
function faces(): Promise<[string, string]> {
  const base64 = (url: string) => url.slice(url.indexOf(',') + 1);
  loading ??= Promise.all([import('./fonts/DejaVuSans.ttf?inline'), import('./fonts/DejaVuSans-Bold.ttf?inline')]).then(([regular, bold]) => [
    base64(regular.default),
    base64(bold.default),
  ]);
  return loading;
}

interface TtfMetrics {
  characterToGlyph: (code: number) => number;
}

/**
 * Registers the font on the document (regular and bold) and answers whether both faces draw a
 * character. jsPDF reads text by UTF-16 unit and stops a text at the first unit without a
 * glyph, so characters past the first plane never count as drawable.
 */
export async function applyReportFont(doc: jsPDF): Promise<(codePoint: number) => boolean> {
  const [regular, bold] = await faces();
  doc.addFileToVFS(`${PDF_FONT}.ttf`, regular);
  doc.addFont(`${PDF_FONT}.ttf`, PDF_FONT, 'normal', 'Identity-H');
  doc.addFileToVFS(`${PDF_FONT}-Bold.ttf`, bold);
  doc.addFont(`${PDF_FONT}-Bold.ttf`, PDF_FONT, 'bold', 'Identity-H');
  const metrics = (style: string) => {
    doc.setFont(PDF_FONT, style);
    return (doc.getFont() as unknown as { metadata: TtfMetrics }).metadata;
  };
  const both = [metrics('normal'), metrics('bold')];
  const known = new Map<number, boolean>();
  return (codePoint) => {
    let ok = known.get(codePoint);
    if (ok === undefined) {
      ok = codePoint <= 0xffff && both.every((m) => m.characterToGlyph(codePoint) !== 0);
      known.set(codePoint, ok);
    }
    return ok;
  };
}
