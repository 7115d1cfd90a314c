import { describe, expect, it } from 'vitest';
import { bytesToBase64, countPdfPages, isPdfName, MAX_PDF_PAGES, startsAsPdf } from './pdfBytes';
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

  it('counts the pages a lying /Count hides', async () => {
    const text = new TextDecoder('latin1').decode(await makePdf(pages(40)));
    // Same length, so the cross-reference offsets stay right.
    const lying = ascii(text.replace('/Count 40', '/Count 1 '));
    expect(new TextDecoder('latin1').decode(lying)).toContain('/Count 1 ');
    expect(countPdfPages(lying)).toBe(40);
  });

  const tree = (count: number, kids: string) =>
    `%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Count ${count} /Kids [${kids}] >> endobj\n` +
    '3 0 obj << /Type /Pages /Kids [2 0 R 4 0 R 4 0 R] >> endobj\n4 0 obj << /Type /Page /Parent 3 0 R >> endobj\n' +
    'trailer << /Root 1 0 R >>';

  it.each([
    { name: 'a tree that loops back to its root', text: tree(1, '3 0 R 4 0 R'), want: 1 },
    { name: 'a count above every page reached', text: tree(7, '4 0 R'), want: 7 },
    { name: 'a count past any real document', text: tree(9e9, '4 0 R'), want: MAX_PDF_PAGES },
    { name: 'kids that name missing objects', text: tree(0, '8 0 R 9 0 R 4 0 R'), want: 1 },
    // A body without "endobj" ends where the next object begins, not at the next "endobj".
    {
      name: 'a page without endobj before another tree',
      text:
        '%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Count 1 /Kids [3 0 R] >> endobj\n' +
        '3 0 obj << /Type /Page /Parent 2 0 R >>\n4 0 obj << /Type /Pages /Kids [5 0 R 6 0 R] >> endobj\n' +
        '5 0 obj << /Type /Page >> endobj\n6 0 obj << /Type /Page >> endobj\ntrailer << /Root 1 0 R >>',
      want: 1,
    },
    {
      // Each body once: reading every unclosed body to the end of the file took 42 s.
      name: '20 000 page objects without endobj',
      text:
        '%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [' +
        Array.from({ length: 20000 }, (_, i) => `${i + 3} 0 R`).join(' ') +
        '] >> endobj\n' +
        Array.from({ length: 20000 }, (_, i) => `${i + 3} 0 obj << /Type /Page /Parent 2 0 R >>\n`).join('') +
        'trailer << /Root 1 0 R >>',
      want: 20000,
    },
  ])('$name', ({ text, want }) => expect(countPdfPages(ascii(text))).toBe(want));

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
