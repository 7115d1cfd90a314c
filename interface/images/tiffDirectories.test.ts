import UTIF from 'utif2';
import { describe, expect, it } from 'vitest';
import { bigTiffDeclaring, selfLoopTiff, subIfdFan, tagBombVersion43, tiffWithTags, type Tag } from './hostileFiles.testkit';
import { readTiff } from './tiff';
import {
  BIGTIFF,
  checkPageData,
  DAMAGED_DATA,
  DIRECTORY_AGAIN,
  DIRECTORY_LOOP,
  DIRECTORY_OUTSIDE,
  MAX_DIRECTORIES,
  NO_PICTURES,
  NOT_TIFF,
} from './tiffDirectories';
import { buildTiff, greyPage } from './tiffFixtures.testkit';

// utif2's inner readers, which these files keep busy for ever (or until the page's memory is gone).
const inner = UTIF as unknown as Record<string, unknown> & { decode: object; _binLE: Record<string, unknown>; _binBE: Record<string, unknown> };

/**
 * Reads with utif2 allowed `budget` directories and numbers, far more than any file here
 * needs once its directories are checked; past it utif2 stops with an error of its own,
 * so a reading that would never end fails the test instead of hanging it.
 */
function withinUtifBudget<T>(read: () => T, budget = 200_000): T {
  let left = budget;
  const restores: (() => void)[] = [];
  const guard = (owner: Record<string, unknown>, name: string) => {
    const original = owner[name] as (...args: unknown[]) => unknown;
    owner[name] = function (this: unknown, ...args: unknown[]) {
      if (--left < 0) throw new Error('utif2 read past its budget');
      return original.apply(this, args);
    };
    restores.push(() => (owner[name] = original));
  };
  guard(inner, '_readIFD');
  guard(inner.decode as Record<string, unknown>, '_decompress');
  for (const bin of [inner._binLE, inner._binBE]) {
    guard(bin, 'readUshort');
    guard(bin, 'readUint');
  }
  try {
    return read();
  } finally {
    for (const restore of restores) restore();
  }
}

const page = () =>
  greyPage(
    4,
    4,
    8,
    Array.from({ length: 16 }, (_, i) => i * 16),
  );

/** A file of `pages` pages whose last next-directory pointer is set to `next` (an offset, or the directory at an index). */
function chainTo(pages: number, next: (ifds: number[]) => number): Uint8Array {
  const bytes = new Uint8Array(buildTiff(Array.from({ length: pages }, page)));
  const view = new DataView(bytes.buffer);
  const ifds: number[] = [];
  for (let ifd = view.getUint32(4, true); ifd !== 0; ifd = view.getUint32(ifd + 2 + view.getUint16(ifd, true) * 12, true)) ifds.push(ifd);
  const last = ifds[ifds.length - 1];
  view.setUint32(last + 2 + view.getUint16(last, true) * 12, next(ifds), true);
  return bytes;
}

describe('directories utif2 would walk without end, refused before it starts', () => {
  it.each([
    { name: 'a directory that names itself as the next', file: selfLoopTiff(), refusal: DIRECTORY_LOOP },
    { name: 'a chain of three that goes back to the first', file: chainTo(3, (ifds) => ifds[0]), refusal: DIRECTORY_LOOP },
    { name: 'a next directory beyond the end', file: chainTo(2, () => 1 << 30), refusal: DIRECTORY_OUTSIDE },
    { name: 'a next directory whose entries run past the end', file: truncatedChain(), refusal: DIRECTORY_OUTSIDE },
    { name: 'a 20 000-tag bomb with version 43 in its header', file: tagBombVersion43(), refusal: DIRECTORY_OUTSIDE },
    { name: 'a SubIFD fan of 1000 × 1000 pointers at two sub-directories', file: subIfdFan(), refusal: DIRECTORY_AGAIN },
    {
      name: 'a BigTIFF declaring 100000 × 100000',
      file: bigTiffDeclaring(100000, 100000),
      refusal: 'La imagen mide 100000 × 100000 píxeles; se admiten hasta 16384 × 16384 (268 millones de píxeles)',
    },
    { name: 'a BigTIFF of a size the page could draw', file: bigTiffDeclaring(640, 480), refusal: BIGTIFF },
    { name: 'a header of version 44', file: versionOf(44), refusal: NOT_TIFF },
    { name: 'a first directory at 0', file: new Uint8Array([0x49, 0x49, 42, 0, 0, 0, 0, 0, 0, 0]), refusal: NO_PICTURES },
  ])('$name', ({ file, refusal }) => {
    expect(() => withinUtifBudget(() => readTiff(file))).toThrow(refusal);
  });

  it('refuses more directories than the bound, even where each holds nothing', () => {
    expect(() => withinUtifBudget(() => readTiff(pointersOutside(MAX_DIRECTORIES + 1)))).toThrow(
      `El archivo TIFF está dañado: tiene más de ${MAX_DIRECTORIES} directorios`,
    );
  });

  it.each([
    { name: 'SubIFDs pointing once at each of two sub-directories', file: twoSubDirectories() },
    { name: 'SubIFDs pointing beyond the end, where utif2 reads nothing', file: pointersOutside(3) },
  ])('still reads a page with $name', ({ file }) => {
    const picture = withinUtifBudget(() => readTiff(file));
    expect(picture).toMatchObject({ width: 2, height: 2, bitDepth: 8 });
  });
});

/** An 8-bit grey page of `width` × `height` with the layout tags given (strips or tiles), over `data`. */
function pageWith(width: number, height: number, layout: (dataAt: number) => Tag[], data = new Uint8Array(64)): Uint8Array {
  return tiffWithTags(
    (at) =>
      [
        { tag: 256, type: 4 as const, values: [width] },
        { tag: 257, type: 4 as const, values: [height] },
        { tag: 258, type: 3 as const, values: [8] },
        { tag: 259, type: 3 as const, values: [1] },
        { tag: 262, type: 3 as const, values: [1] },
        ...layout(at),
      ].sort((a, b) => a.tag - b.tag),
    data,
  );
}

describe('strips and tiles utif2 would read beyond reason, refused before it decodes them', () => {
  const tiles = (width: number, height: number, count: number) => (at: number) => [
    { tag: 322, type: 4 as const, values: [width] },
    { tag: 323, type: 4 as const, values: [height] },
    { tag: 324, type: 4 as const, values: Array<number>(count).fill(at) },
    { tag: 325, type: 4 as const, values: Array<number>(count).fill(64) },
  ];
  const strips =
    (count: number, bytes: number, rows = 1) =>
    (at: number) => [
      { tag: 273, type: 4 as const, values: Array<number>(count).fill(at) },
      { tag: 278, type: 4 as const, values: [rows] },
      { tag: 279, type: 4 as const, values: Array<number>(count).fill(bytes) },
    ];

  it.each([
    // utif2 counts the tiles across as the width over the tile's: with a tile of no width, for ever.
    { name: 'tiles of no width', file: pageWith(16, 16, tiles(0, 16, 1)), refusal: DAMAGED_DATA },
    { name: 'more tiles than the file places', file: pageWith(64, 64, tiles(16, 16, 4)), refusal: DAMAGED_DATA },
    {
      name: 'a tile far larger than the bounds',
      file: pageWith(16, 16, tiles(65536, 65536, 1)),
      refusal: 'La imagen mide 65536 × 65536 píxeles; se admiten hasta 16384 × 16384 (268 millones de píxeles)',
    },
    {
      name: 'two thousand strips sharing the file’s one kilobyte of data',
      file: pageWith(1000, 1000, strips(2000, 1000), new Uint8Array(1000)),
      refusal: 'El archivo TIFF está dañado: sus datos de imagen declaran 2 MB en un archivo de 16,8 KB',
    },
  ])('$name', ({ file, refusal }) => {
    expect(() => withinUtifBudget(() => readTiff(file))).toThrow(refusal);
  });

  it('cuts a strip that runs past the end of the file to the bytes there', () => {
    // Two strips (utif2 takes the counts only then), the second declaring 2 GB.
    const file = pageWith(
      8,
      2,
      (at) => [
        { tag: 273, type: 4, values: [at, at + 8] },
        { tag: 278, type: 4, values: [1] },
        { tag: 279, type: 4, values: [8, 0x7fffffff] },
      ],
      Uint8Array.from({ length: 16 }, (_, i) => i * 16),
    );
    const page = { t256: [8], t257: [2], t258: [8], t273: [file.length - 16, file.length - 8], t279: [8, 0x7fffffff] };
    checkPageData(page, file.length);
    expect(page.t279).toEqual([8, 8]);
    const picture = withinUtifBudget(() => readTiff(file));
    expect(Array.from({ length: 16 }, (_, i) => picture.rgba[i * 4])).toEqual(Array.from({ length: 16 }, (_, i) => i * 16));
  });
});

// Offsets in the one-page file of subIfdFan: its first directory, whose tenth tag is SubIFDs.
function subIfdEntry(view: DataView): number {
  return view.getUint32(4, true) + 2 + 9 * 12;
}

/** A one-page file whose SubIFDs tag holds `n` offsets beyond the file's end. */
function pointersOutside(n: number): Uint8Array {
  const file = subIfdFan(2);
  const grown = new Uint8Array(file.length + n * 4);
  grown.set(file);
  const view = new DataView(grown.buffer);
  view.setUint32(subIfdEntry(view) + 4, n, true);
  view.setUint32(subIfdEntry(view) + 8, file.length, true);
  for (let i = 0; i < n; i++) view.setUint32(file.length + i * 4, 0x7fff0000 + i, true);
  return grown;
}

/** subIfdFan(2) with its fan undone: the page's SubIFDs name the two sub-directories once each, and those name none. */
function twoSubDirectories(): Uint8Array {
  const file = subIfdFan(2);
  const view = new DataView(file.buffer);
  const list = view.getUint32(subIfdEntry(view) + 8, true);
  const first = view.getUint32(list, true);
  view.setUint16(first + 2, 305, true);
  view.setUint16(first + 4, 4, true);
  view.setUint32(list + 4, first + 2 + 12 + 4, true);
  return file;
}

/** A one-page file whose next directory is the last two bytes: its count fits, its five entries do not. */
function truncatedChain(): Uint8Array {
  const file = new Uint8Array(buildTiff([page()]));
  const bytes = new Uint8Array(file.length + 2);
  bytes.set(file);
  const view = new DataView(bytes.buffer);
  const ifd = view.getUint32(4, true);
  view.setUint32(ifd + 2 + view.getUint16(ifd, true) * 12, file.length, true);
  view.setUint16(file.length, 5, true);
  return bytes;
}

function versionOf(version: number): Uint8Array {
  const bytes = new Uint8Array(buildTiff([page()]));
  new DataView(bytes.buffer).setUint16(2, version, true);
  return bytes;
}
