import UTIF from 'utif2';
import { describe, expect, it } from 'vitest';
import { bigTiffDeclaring, selfLoopTiff, subIfdFan, tagBombVersion43 } from './hostileFiles.testkit';
import { readTiff } from './tiff';
import { BIGTIFF, DIRECTORY_LOOP, DIRECTORY_OUTSIDE, MAX_DIRECTORIES, NO_PICTURES, NOT_TIFF } from './tiffDirectories';
import { buildTiff, greyPage } from './tiffFixtures.testkit';

// utif2's inner readers, which these files keep busy for ever (or until the page's memory is gone).
const inner = UTIF as unknown as Record<string, unknown> & { _binLE: Record<string, unknown>; _binBE: Record<string, unknown> };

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
    { name: 'a SubIFD fan of 1000 × 1000 pointers at two sub-directories', file: subIfdFan(), refusal: DIRECTORY_LOOP },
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
