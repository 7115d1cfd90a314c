import * as UTIF from 'utif2';
import { describe, expect, it } from 'vitest';
import { readTiff } from './tiff';
import { codedTiff, faxEncode, faxPicture, greyJpeg, packRows } from './tiffCodecs.testkit';
import { DAMAGED_DATA } from './tiffDirectories';
import { decodeFax, FAX_DAMAGED, type FaxCoding } from './tiffFax';
import { JPEG_DAMAGED, jpegTooLargeText, MAX_JPEG_SCANS } from './tiffJpeg';

type FaxDecoder = (data: Uint8Array, off: number, len: number, out: Uint8Array, at: number, width: number, fillOrder: number, twoD?: boolean) => void;
// utif2's own decoders, still in place beside the bounded one: the reference for what valid data hold.
const utif = UTIF.decode as unknown as { _decodeG2: FaxDecoder; _decodeG3: FaxDecoder; _decodeG4: FaxDecoder };

const FAX_CASES: { name: string; coding: FaxCoding; twoDimensional?: boolean; lowBitFirst?: boolean }[] = [
  { name: 'modified Huffman', coding: 2 },
  { name: 'Group 3, one-dimensional', coding: 3 },
  { name: 'Group 3, two-dimensional', coding: 3, twoDimensional: true },
  { name: 'Group 4', coding: 4 },
  { name: 'Group 4, low bit first', coding: 4, lowBitFirst: true },
];

describe('decodeFax', () => {
  // Wider than the longest make-up code, so runs of every length are coded.
  const picture = faxPicture(3000, 40);
  const packed = packRows(picture);

  it.each(FAX_CASES)('reads $name as written, and as utif2 reads it', ({ coding, twoDimensional, lowBitFirst }) => {
    const data = faxEncode(picture, coding, { twoDimensional, lowBitFirst });
    const out = new Uint8Array(packed.length);
    expect(decodeFax(data, 0, data.length, out, 0, 3000, 40, coding, { twoDimensional, lowBitFirst })).toBe(40);
    expect(out).toEqual(packed);
    const reference = new Uint8Array(packed.length);
    const decoder = coding === 2 ? utif._decodeG2 : coding === 3 ? utif._decodeG3 : utif._decodeG4;
    decoder(data, 0, data.length, reference, 0, 3000, lowBitFirst ? 2 : 1, twoDimensional);
    expect(reference).toEqual(packed);
  });

  it('stops at the rows it is given, whatever the data hold beyond them', () => {
    const data = faxEncode(picture, 4);
    const out = new Uint8Array(packed.length).fill(0xaa);
    expect(decodeFax(data, 0, data.length, out, 0, 3000, 5, 4)).toBe(5);
    expect(out.subarray(0, 5 * 375)).toEqual(packed.subarray(0, 5 * 375));
    expect(out.subarray(5 * 375).every((b) => b === 0xaa)).toBe(true);
  });

  it('keeps the rows of data that end early, and cuts runs longer than the row at its end', () => {
    const data = faxEncode(picture, 3);
    const out = new Uint8Array(packed.length);
    // The first ten rows' worth of bytes, cut inside the eleventh.
    const cut = faxEncode(picture.slice(0, 10), 3).length + 20;
    expect(decodeFax(data, 0, cut, out, 0, 3000, 40, 3)).toBe(10);
    expect(out.subarray(0, 10 * 375)).toEqual(packed.subarray(0, 10 * 375));

    const narrow = new Uint8Array(2 * 8);
    const long = faxEncode([new Uint8Array(3000), new Uint8Array(3000).fill(1)], 2);
    expect(decodeFax(long, 0, long.length, narrow, 0, 64, 2, 2)).toBe(2);
    expect(Array.from(narrow)).toEqual([...Array<number>(8).fill(0), ...Array<number>(8).fill(0xff)]);
  });

  it.each([2, 3, 4] as const)('refuses in a moment a 64 KB strip of zeros coded %i, which no code reads', (coding) => {
    const zeros = new Uint8Array(64 * 1024);
    const out = new Uint8Array(8 * 4096);
    expect(() => decodeFax(zeros, 0, zeros.length, out, 0, 64, 4096, coding)).toThrow(FAX_DAMAGED);
  });
});

describe('readTiff of fax and JPEG strips', () => {
  const picture = faxPicture(200, 60);

  it('draws a Group 4 page in strips, black where the picture is', () => {
    const strips = [0, 1, 2].map((i) => faxEncode(picture.slice(i * 20, i * 20 + 20), 4));
    const drawn = readTiff(codedTiff({ width: 200, height: 60, bits: 1, compression: 4, rowsPerStrip: 20, strips }));
    const levels = Array.from({ length: 200 * 60 }, (_, i) => drawn.rgba[i * 4]);
    expect(levels).toEqual(picture.flatMap((row) => Array.from(row, (v) => (v ? 0 : 255))));
  });

  it.each([3, 4] as const)('refuses a page whose one strip of coding %i is 64 KB of zeros', (compression) => {
    const tiff = codedTiff({ width: 64, height: 48, bits: 1, compression, strips: [new Uint8Array(64 * 1024)] });
    expect(() => readTiff(tiff)).toThrow(FAX_DAMAGED);
  });

  it('draws a grey JPEG strip that fills its strip', () => {
    const strips = [greyJpeg({ width: 64, height: 16 }), greyJpeg({ width: 64, height: 16 }), greyJpeg({ width: 64, height: 8 })];
    const drawn = readTiff(codedTiff({ width: 64, height: 40, bits: 8, compression: 7, rowsPerStrip: 16, strips }));
    expect(drawn.rgba.filter((_, i) => i % 4 === 0).every((v) => v === 128)).toBe(true);
  });

  it('refuses a JPEG frame larger than its strip before it is decoded', () => {
    // Some 50 MB of work for a reader that decodes what the frame says: a second or two, not gigabytes.
    const tiff = codedTiff({ width: 64, height: 48, bits: 8, compression: 7, strips: [greyJpeg({ width: 4096, height: 4096 })] });
    expect(() => readTiff(tiff)).toThrow(jpegTooLargeText(4096, 4096, 64, 48));
    const wide = codedTiff({ width: 64, height: 48, bits: 8, compression: 7, rowsPerStrip: 16, strips: [greyJpeg({ width: 64, height: 48 })] });
    expect(() => readTiff(wide)).toThrow(jpegTooLargeText(64, 48, 64, 16));
  });

  it('bounds an old-style JPEG stream by the page, and a lossless one by its strip', () => {
    const old = (jpeg: Uint8Array) => codedTiff({ width: 64, height: 48, bits: 8, compression: 6, strips: [jpeg] });
    expect(() => readTiff(old(greyJpeg({ width: 4096, height: 4096 })))).toThrow(jpegTooLargeText(4096, 4096, 64, 48));
    const lossless = greyJpeg({ width: 4096, height: 4096 }).map((b, i, all) => (all[i - 1] === 0xff && b === 0xc0 ? 0xc3 : b));
    const tiff = codedTiff({ width: 64, height: 48, bits: 8, compression: 7, photometric: 34892, strips: [lossless] });
    expect(() => readTiff(tiff)).toThrow(jpegTooLargeText(4096, 4096, 64, 48));
  });

  it('refuses a JPEG strip of more scans than any encoder writes, each a pass over its frame', () => {
    const one = greyJpeg({ width: 64, height: 48 });
    const scanAt = one.lastIndexOf(0xda) - 1;
    const scan = one.subarray(scanAt, one.length - 2);
    const many = Uint8Array.from([...one.subarray(0, scanAt), ...Array.from({ length: MAX_JPEG_SCANS + 1 }, () => [...scan]).flat(), 0xff, 0xd9]);
    expect(() => readTiff(codedTiff({ width: 64, height: 48, bits: 8, compression: 7, strips: [many] }))).toThrow(JPEG_DAMAGED);
  });

  const good = greyJpeg({ width: 64, height: 48 });
  const frameAt = good.indexOf(0xc0, 2) - 1;
  const damaged: [string, Uint8Array][] = [
    ['cut inside its headers', good.subarray(0, frameAt + 6)],
    ['without its start marker', good.subarray(2)],
    ['whose scan names a component its frame lacks', greyJpeg({ width: 64, height: 48, scanIds: [2] })],
    ['leaving its height to a later marker', Uint8Array.from(good, (b, i) => (i === frameAt + 5 || i === frameAt + 6 ? 0 : b))],
    ['with five components', greyJpeg({ width: 64, height: 48, components: [1, 2, 3, 4, 5].map((id) => [id, 0x11, 0]) })],
  ];

  // A scan cut short is drawn as far as it goes, by utif2 as by any JPEG reader.
  it.each(damaged)('refuses in Spanish a JPEG strip %s', (_, strip) => {
    const tiff = codedTiff({ width: 64, height: 48, bits: 8, compression: 7, strips: [strip] });
    const outcome = (): string => {
      try {
        const drawn = readTiff(tiff);
        return `drawn ${drawn.width} × ${drawn.height}`;
      } catch (err) {
        return (err as Error).message;
      }
    };
    expect(outcome()).toBe(JPEG_DAMAGED);
  });

  it('words in Spanish what utif2 fails on in its own words: strips without their byte counts', () => {
    const strips = [faxEncode(picture, 4)];
    expect(() => readTiff(codedTiff({ width: 200, height: 60, bits: 1, compression: 4, strips, omitCounts: true }))).toThrow(DAMAGED_DATA);
  });
});
