import { describe, expect, it } from 'vitest';
import { bytesToBase64, countPdfPages, isPdfName, startsAsPdf } from './pdfBytes';
import { makePdf, withIncrementalUpdate } from './pdfFixtures.testkit';

const pages = (n: number) => Array.from({ length: n }, (_, i) => [`Página ${i + 1}`]);
const ascii = (text: string) => new TextEncoder().encode(text);

describe('countPdfPages', () => {
  it('counts real files', async () => {
    const one = await makePdf(pages(1));
    const twelve = await makePdf(pages(12));
    expect(countPdfPages(one)).toBe(1);
    expect(countPdfPages(twelve)).toBe(12);
    // The old page objects stay in an updated file; the newest page tree still says 12.
    const updated = withIncrementalUpdate(twelve);
    expect(new TextDecoder('latin1').decode(updated).match(/\/Type \/Page\b/g)).toHaveLength(24);
    expect(countPdfPages(updated)).toBe(12);
    // Page tree inside a compressed object stream: nothing readable, so unknown.
    expect(countPdfPages(await makePdf(pages(3), { objectStreams: true }))).toBeUndefined();
  });

  it.each([
    { name: 'a tree count before its type', text: '%PDF-1.4 1 0 obj << /Count 7 /Kids [] /Type /Pages >>', want: 7 },
    { name: 'page objects without a tree', text: '%PDF-1.4 << /Type /Page >> << /Type/Page >> << /Type /Pages >>', want: 2 },
    { name: 'a count too far from its tree', text: `%PDF-1.4 << /Type /Pages ${' '.repeat(400)} /Count 9 >>`, want: undefined },
    { name: 'damaged bytes', text: '%PDF-1.4 garbage', want: undefined },
  ])('$name', ({ text, want }) => expect(countPdfPages(ascii(text))).toBe(want));
});

describe('pdf bytes', () => {
  it('recognises PDFs by their first bytes and names by their ending', () => {
    expect(startsAsPdf(ascii('%PDF-1.7'))).toBe(true);
    expect(startsAsPdf(Uint8Array.of(0xff, 0xd8, 0xff, 0xe0))).toBe(false);
    expect(startsAsPdf(ascii('%PD'))).toBe(false);
    expect([isPdfName('scan.Pdf'), isPdfName('x.pdf.txt'), isPdfName('pdf')]).toEqual([true, false, false]);
  });

  it('writes Base64 the same across chunk borders', async () => {
    const bytes = Uint8Array.from({ length: 32768 * 2 + 5 }, (_, i) => (i * 31) % 256);
    expect(await bytesToBase64(new Blob([bytes]))).toBe(Buffer.from(bytes).toString('base64'));
  });
});
