// Deflate for small files, such as the 64-byte ImageJ ROIs of which a ROI set holds 200 000.
// A general deflater sets up tables of some 170 KB per call (fflate's deflateSync: about 50 µs
// a call, the whole cost of a large ROI set); this one keeps its few small tables from call to
// call and writes one block with the fixed Huffman codes, which is what a general deflater
// chooses for inputs this small anyway. The output is an ordinary deflate stream (RFC 1951).

/** Files up to this size take the small path; larger ones are worth a general deflater's setup. */
export const SMALL_DEFLATE_LIMIT = 4096;

const HASH_BITS = 12;
const HASH_SIZE = 1 << HASH_BITS;
const MIN_MATCH = 3;
const MAX_MATCH = 258;
// Candidates looked at per position: enough for the repeats of small binary records.
const MAX_CHAIN = 16;

function reverse(code: number, length: number): number {
  let r = 0;
  for (let i = 0; i < length; i++) r |= ((code >> i) & 1) << (length - 1 - i);
  return r;
}

// The fixed literal/length code (RFC 1951, 3.2.6), bit-reversed for a writer that fills bytes from the low bit.
const LIT_CODE = new Uint16Array(288);
const LIT_LENGTH = new Uint8Array(288);
for (let s = 0; s < 288; s++) {
  const [base, first, length] = s < 144 ? [0x30, 0, 8] : s < 256 ? [0x190, 144, 9] : s < 280 ? [0, 256, 7] : [0xc0, 280, 8];
  LIT_CODE[s] = reverse(base + s - first, length);
  LIT_LENGTH[s] = length;
}
const DIST_CODE = Uint8Array.from({ length: 30 }, (_, s) => reverse(s, 5));

const LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258];
const LENGTH_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0];
const DIST_BASE = [
  1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577,
];
const DIST_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13];

// Symbol index of every match length and distance, looked up instead of searched.
const LENGTH_SYMBOL = new Uint8Array(MAX_MATCH + 1);
for (let i = 0; i < LENGTH_BASE.length; i++) for (let l = LENGTH_BASE[i]; l < (LENGTH_BASE[i + 1] ?? 259); l++) LENGTH_SYMBOL[l] = i;
const DIST_SYMBOL = new Uint8Array(SMALL_DEFLATE_LIMIT + 1);
for (let i = 0; i < DIST_BASE.length && DIST_BASE[i] <= SMALL_DEFLATE_LIMIT; i++) {
  for (let d = DIST_BASE[i]; d < (DIST_BASE[i + 1] ?? 32769) && d <= SMALL_DEFLATE_LIMIT; d++) DIST_SYMBOL[d] = i;
}

/** One deflater reused for many small files; not shared between interleaved users. */
export class SmallDeflater {
  // Positions are stamped with a running base, so the tables need no clearing between files:
  // an entry below the current file's base belongs to an earlier file.
  private readonly head = new Int32Array(HASH_SIZE).fill(-1);
  private readonly prev = new Int32Array(SMALL_DEFLATE_LIMIT);
  private base = 0;
  // Fixed codes take at most 9 bits a byte, plus the block's head and end.
  private readonly out = new Uint8Array(Math.ceil((SMALL_DEFLATE_LIMIT * 9) / 8) + 8);
  private bits = 0;
  private count = 0;
  private at = 0;

  private put(value: number, length: number): void {
    this.bits |= value << this.count;
    this.count += length;
    while (this.count >= 8) {
      this.out[this.at++] = this.bits & 0xff;
      this.bits >>>= 8;
      this.count -= 8;
    }
  }

  private symbol(s: number): void {
    this.put(LIT_CODE[s], LIT_LENGTH[s]);
  }

  /** The deflated bytes, valid until the next call. */
  deflate(data: Uint8Array): Uint8Array {
    const n = data.length;
    if (n > SMALL_DEFLATE_LIMIT) throw new Error(`SmallDeflater takes up to ${SMALL_DEFLATE_LIMIT} bytes`);
    if (this.base > 0x7fffffff - 2 * SMALL_DEFLATE_LIMIT) {
      this.head.fill(-1);
      this.base = 0;
    }
    const base = this.base;
    this.base += n;
    this.bits = 0;
    this.count = 0;
    this.at = 0;
    this.put(0b011, 3); // the last block, fixed codes
    const hash = (i: number) => (((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]) * 0x9e3779b1) >>> (32 - HASH_BITS);
    const insert = (i: number) => {
      const h = hash(i);
      const last = this.head[h];
      this.prev[i] = last >= base ? last - base : -1;
      this.head[h] = base + i;
    };
    let i = 0;
    while (i < n) {
      let best = 0;
      let distance = 0;
      if (i + MIN_MATCH <= n) {
        const h = hash(i);
        let candidate = this.head[h] >= base ? this.head[h] - base : -1;
        const limit = Math.min(MAX_MATCH, n - i);
        for (let chain = 0; candidate >= 0 && chain < MAX_CHAIN; chain++) {
          let l = 0;
          while (l < limit && data[candidate + l] === data[i + l]) l++;
          if (l > best) {
            best = l;
            distance = i - candidate;
            if (l === limit) break;
          }
          candidate = this.prev[candidate];
        }
        insert(i);
      }
      if (best >= MIN_MATCH) {
        const ls = LENGTH_SYMBOL[best];
        this.symbol(257 + ls);
        if (LENGTH_EXTRA[ls] > 0) this.put(best - LENGTH_BASE[ls], LENGTH_EXTRA[ls]);
        const ds = DIST_SYMBOL[distance];
        this.put(DIST_CODE[ds], 5);
        if (DIST_EXTRA[ds] > 0) this.put(distance - DIST_BASE[ds], DIST_EXTRA[ds]);
        for (let k = i + 1; k < i + best && k + MIN_MATCH <= n; k++) insert(k);
        i += best;
      } else {
        this.symbol(data[i]);
        i++;
      }
    }
    this.symbol(256);
    if (this.count > 0) this.put(0, 8 - this.count);
    return this.out.subarray(0, this.at);
  }
}
