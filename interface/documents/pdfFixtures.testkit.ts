// Real PDFs for the tests, made with pdf-lib; an incremental update appended by hand
// the way editors save an annotated file: a new revision after the old one.

import { PDFDocument, StandardFonts } from 'pdf-lib';

export async function makePdf(pages: string[][], options: { objectStreams?: boolean } = {}): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (const lines of pages) {
    const page = doc.addPage([595, 842]);
    lines.forEach((line, i) => page.drawText(line, { x: 50, y: 780 - i * 20, size: 12, font }));
  }
  return doc.save({ useObjectStreams: options.objectStreams ?? false });
}

const latin1 = (bytes: Uint8Array) => new TextDecoder('latin1').decode(bytes);
const encode = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff);

/**
 * The file with a second revision that redefines every page object and the page tree,
 * as a re-saved annotated paper has: the old page objects stay in the file.
 */
export function withIncrementalUpdate(bytes: Uint8Array): Uint8Array {
  const text = latin1(bytes);
  const startxref = Number(/startxref\s+(\d+)\s+%%EOF\s*$/.exec(text)![1]);
  const size = Number(/\/Size\s+(\d+)/.exec(text.slice(startxref))![1]);
  const root = /\/Root\s+(\d+\s+\d+\s+R)/.exec(text.slice(startxref))![1];
  const objects: [number, string][] = [];
  for (const m of text.matchAll(/(?<![0-9])(\d+) 0 obj\s*(<<[\s\S]*?>>)\s*endobj/g)) {
    if (/\/Type\s*\/Pages?\b/.test(m[2])) objects.push([Number(m[1]), m[2].replace('>>', ' /Annots [] >>')]);
  }
  let body = '\n';
  const offsets: [number, number][] = [];
  for (const [n, dict] of objects) {
    offsets.push([n, bytes.length + body.length]);
    body += `${n} 0 obj\n${dict}\nendobj\n`;
  }
  const xrefAt = bytes.length + body.length;
  body += 'xref\n';
  for (const [n, at] of offsets) body += `${n} 1\n${String(at).padStart(10, '0')} 00000 n \n`;
  body += `trailer\n<< /Size ${size} /Root ${root} /Prev ${startxref} >>\nstartxref\n${xrefAt}\n%%EOF\n`;
  const out = new Uint8Array(bytes.length + body.length);
  out.set(bytes);
  out.set(encode(body), bytes.length);
  return out;
}
