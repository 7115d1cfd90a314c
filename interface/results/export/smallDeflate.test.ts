import { deflateSync, inflateSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { SMALL_DEFLATE_LIMIT, SmallDeflater } from './smallDeflate';

let seed = 11;
const random = (n: number) => Uint8Array.from({ length: n }, () => (seed = (seed * 1103515245 + 12345) % 2147483648) & 0xff);
const roi = () => {
  const b = new Uint8Array(64);
  b.set([0x49, 0x6f, 0x75, 0x74, 0, 228, 2, 0, 0, 100, 0, 120, 0, 131, 0, 140]);
  b.set([0, 2], 34);
  b.set([0xff, 0x22, 0xd3, 0xee], 40);
  return b;
};

describe('SmallDeflater', () => {
  const cases = [
    { name: 'empty', data: new Uint8Array() },
    { name: 'one byte', data: Uint8Array.of(7) },
    { name: 'an ImageJ ROI', data: roi() },
    { name: 'zeros up to the limit (the longest matches)', data: new Uint8Array(SMALL_DEFLATE_LIMIT) },
    { name: 'random bytes (no matches, 9-bit literals)', data: random(SMALL_DEFLATE_LIMIT) },
    { name: 'text with far repeats', data: new TextEncoder().encode('{"type":"Feature","id":"img-1"} '.repeat(120).slice(0, 4000)) },
    { name: 'a pattern at every distance code', data: Uint8Array.from({ length: 4000 }, (_, i) => (i % 3000 < 2 ? 9 : (i * 7) % 251)) },
  ];

  it.each(cases)('$name inflates back to itself', ({ data }) => {
    const out = new SmallDeflater().deflate(data);
    expect(inflateSync(out)).toEqual(data);
  });

  it('one deflater serves many files in a row, each on its own', () => {
    const deflater = new SmallDeflater();
    for (let k = 0; k < 300; k++) {
      const data = k % 3 === 0 ? roi() : random((k * 13) % 700);
      if (k % 5 === 0) data[10] = k & 0xff;
      expect(inflateSync(deflater.deflate(data).slice())).toEqual(data);
    }
  });

  it('compresses a ROI about as well as a general deflater at level 6', () => {
    const ours = new SmallDeflater().deflate(roi()).length;
    expect(ours).toBeLessThanOrEqual(deflateSync(roi(), { level: 6 }).length + 2);
  });
});
