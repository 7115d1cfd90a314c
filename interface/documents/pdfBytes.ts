// What the interface reads from a PDF's bytes without a PDF library: whether it is one,
// how many pages it has, and its bytes as Base64 for a provider request.

export const MAX_PDF_BYTES = 31457280;
export const BASE64_CHUNK = 32768;
// Far above any paper or book; a declared count past it is a lie, and the tree walk stops there.
export const MAX_PDF_PAGES = 100000;

export function isPdfName(name: string): boolean {
  return /\.pdf$/i.test(name);
}

export function startsAsPdf(bytes: Uint8Array): boolean {
  return bytes.length >= 4 && bytes[0] === 0x25 && bytes[1] === 0x50 && bytes[2] === 0x44 && bytes[3] === 0x46;
}

// The newest trailer and object definitions sit near the end: plain searches from the
// end find them without running a pattern over every byte of a 30 MB file.

/** Where the newest definition of object `n g` starts its body, or -1. */
function lastObjectStart(text: string, n: string, g: string): number {
  const token = `${n} ${g} obj`;
  for (let at = text.lastIndexOf(token); at >= 0; at = at > 0 ? text.lastIndexOf(token, at - 1) : -1) {
    if (at === 0 || !/[0-9]/.test(text[at - 1])) return at + token.length;
  }
  // Writers that put other white space between the numbers.
  let found = -1;
  for (const m of text.matchAll(new RegExp(`(?:^|[^0-9])${n}\\s+${g}\\s+obj\\b`, 'g'))) found = m.index + m[0].length;
  return found;
}

/** The text of the newest definition of object `n g`, up to its "endobj". */
function lastObject(text: string, n: string, g: string): string | null {
  const start = lastObjectStart(text, n, g);
  if (start < 0) return null;
  const end = text.indexOf('endobj', start);
  return text.slice(start, end < 0 ? undefined : end);
}

/** The newest trailer's page-tree root as "n g", or null. */
function pagesRoot(text: string): string | null {
  const at = text.lastIndexOf('/Root');
  const root = at < 0 ? null : /^\/Root\s+(\d+)\s+(\d+)\s+R/.exec(text.slice(at, at + 64));
  if (!root) return null;
  const catalog = lastObject(text, root[1], root[2]);
  const pages = catalog && /\/Pages\s+(\d+)\s+(\d+)\s+R/.exec(catalog);
  return pages ? `${pages[1]} ${pages[2]}` : null;
}

// The page tree's root as the newest trailer names it: right after incremental
// updates too, where superseded page objects stay in the file.
function rootCount(text: string, root: string): number | null {
  const [n, g] = root.split(' ');
  const tree = lastObject(text, n, g);
  const count = tree && /\/Count\s+(\d+)/.exec(tree);
  return count ? Number(count[1]) : null;
}

function largestTreeCount(text: string): number {
  let r = 0;
  for (const m of text.matchAll(/\/Type\s*\/Pages(?![A-Za-z])[\s\S]{0,300}?\/Count\s+(\d+)/g)) r = Math.max(r, Number(m[1]));
  for (const m of text.matchAll(/\/Count\s+(\d+)[\s\S]{0,300}?\/Type\s*\/Pages(?![A-Za-z])/g)) r = Math.max(r, Number(m[1]));
  return r;
}

/** Where each body starts and ends. */
interface ObjectBodies {
  starts: Map<string, number>;
  /** Every "endobj" and every object header, in file order: where some body ends. */
  ends: number[];
}

/**
 * Where the newest definition of each object ("n g") starts its body, and where bodies
 * end: one pass over the file. A body ends at its "endobj" or, in a damaged file without
 * one, where the next object begins; never at the end of the file, which made a walk
 * over thousands of unclosed objects read the rest of the file once for each.
 */
function objectBodies(text: string): ObjectBodies {
  const starts = new Map<string, number>();
  const ends: number[] = [];
  for (const m of text.matchAll(/endobj|(\d+)\s+(\d+)\s+obj\b/g)) {
    ends.push(m.index);
    if (m[1] !== undefined) starts.set(`${m[1]} ${m[2]}`, m.index + m[0].length);
  }
  return { starts, ends };
}

/** The first boundary at or after `start`, by binary search; the file's end when none. */
function bodyEnd(ends: readonly number[], start: number, length: number): number {
  let low = 0;
  let high = ends.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (ends[mid] < start) low = mid + 1;
    else high = mid;
  }
  return low < ends.length ? ends[low] : length;
}

/** The references of a node's first /Kids array; none when it has no closing bracket. */
function kidsOf(body: string): string[] | null {
  const open = /\/Kids\s*\[/.exec(body);
  if (!open) return null;
  const close = body.indexOf(']', open.index + open[0].length);
  if (close < 0) return null;
  return [...body.slice(open.index + open[0].length, close).matchAll(/(\d+)\s+(\d+)\s+R/g)].map((ref) => `${ref[1]} ${ref[2]}`);
}

/**
 * The page objects reachable from the page tree's root through /Kids, each tree node
 * visited once (a tree that loops back ends), at most MAX_PDF_PAGES of them. Each body is
 * read once and bodies do not overlap, so the walk is linear in the file's size.
 */
function reachablePages(text: string, root: string): number {
  const { starts, ends } = objectBodies(text);
  const seen = new Set<string>([root]);
  const pending = [root];
  let leaves = 0;
  while (pending.length > 0 && leaves < MAX_PDF_PAGES && seen.size <= 2 * MAX_PDF_PAGES) {
    const start = starts.get(pending.pop()!);
    if (start === undefined) continue;
    const body = text.slice(start, bodyEnd(ends, start, text.length));
    const kids = kidsOf(body);
    if (kids) {
      for (const id of kids) {
        if (!seen.has(id)) {
          seen.add(id);
          pending.push(id);
        }
      }
    } else if (/\/Type\s*\/Page(?![A-Za-z])/.test(body)) {
      leaves += 1;
    }
  }
  return leaves;
}

/**
 * The page count: the larger of what the page tree declares and the page objects it
 * actually reaches, so a lying /Count cannot shrink the cost shown before a paid reading;
 * else the page objects counted; undefined when nothing can be found (page trees inside
 * compressed object streams, damaged files). Never more than MAX_PDF_PAGES.
 */
export function countPdfPages(bytes: Uint8Array): number | undefined {
  const text = new TextDecoder('latin1').decode(bytes);
  const root = pagesRoot(text);
  const declared = (root === null ? null : rootCount(text, root)) ?? largestTreeCount(text);
  const reached = root === null ? 0 : reachablePages(text, root);
  let n = Math.max(declared, reached);
  if (n === 0) n = text.match(/\/Type\s*\/Page(?![A-Za-z])/g)?.length ?? 0;
  return n > 0 ? Math.min(n, MAX_PDF_PAGES) : undefined;
}

/** Standard Base64, converted a chunk at a time so a 30 MB file never builds one huge argument list. */
export async function bytesToBase64(data: Blob | Uint8Array): Promise<string> {
  const bytes = data instanceof Uint8Array ? data : new Uint8Array(await data.arrayBuffer());
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += BASE64_CHUNK) {
    parts.push(String.fromCharCode(...bytes.subarray(i, i + BASE64_CHUNK)));
  }
  return btoa(parts.join(''));
}
