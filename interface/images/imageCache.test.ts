import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storageApi } from '../projects/storageApi';
import {
  acquireImageUrl,
  evictImageUrl,
  getImageUrl,
  IMAGE_CACHE_MAX_BYTES,
  IMAGE_CACHE_MAX_ENTRIES,
  seedImageUrl,
  setImageCacheRoot,
} from './imageCache';

const MiB = 1024 * 1024;
let reads: string[];
let revoked: string[];
let sizes: Map<string, number>;
let failing: Set<string>;
let rootCount = 0;

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(async () => {
  sizes = new Map();
  failing = new Set();
  vi.spyOn(storageApi, 'readImage').mockImplementation(async (root, project, image) => {
    reads.push(`${root}:${project}/${image}`);
    if (failing.has(image)) throw 'No se encontró la imagen: gone';
    return { size: sizes.get(image) ?? 100, name: `${project}/${image}` } as unknown as Blob;
  });
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => `blob:${(blob as unknown as { name: string }).name}`);
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url));
  setImageCacheRoot(`/root${++rootCount}`);
  // Revocations of the emptied cache land after a turn of the event loop.
  await flush();
  reads = [];
  revoked = [];
});

afterEach(() => vi.restoreAllMocks());

async function loadMany(project: string, count: number, from = 0): Promise<void> {
  for (let i = from; i < from + count; i++) await getImageUrl(project, `i${i}`);
  await flush();
}

describe('bounds', () => {
  it.each([
    { name: 'entry count', count: IMAGE_CACHE_MAX_ENTRIES + 1, size: 100, gone: ['i0'] },
    { name: 'PNG bytes', count: 3, size: Math.ceil(IMAGE_CACHE_MAX_BYTES / 2.5), gone: ['i0'] },
    { name: 'PNG bytes, two over', count: 4, size: 200 * MiB, gone: ['i0', 'i1'] },
  ])('drop the least recently used unpinned entries past the $name', async ({ count, size, gone }) => {
    for (let i = 0; i < count; i++) sizes.set(`i${i}`, size);
    await loadMany('p', count);
    expect(revoked).toEqual(gone.map((id) => `blob:p/${id}`));
    reads = [];
    await getImageUrl('p', gone[0]);
    expect(reads).toHaveLength(1);
  });

  it('counts a hit as a use', async () => {
    await loadMany('p', IMAGE_CACHE_MAX_ENTRIES);
    await getImageUrl('p', 'i0');
    await loadMany('p', 1, IMAGE_CACHE_MAX_ENTRIES);
    expect(revoked).toEqual(['blob:p/i1']);
  });

  it('keeps a pinned entry through any number of loads, then lets it go first', async () => {
    const held = acquireImageUrl('p', 'held');
    await held.url;
    await loadMany('p', 2 * IMAGE_CACHE_MAX_ENTRIES);
    expect(revoked).not.toContain('blob:p/held');
    held.release();
    revoked = [];
    await loadMany('p', 1, 1000);
    expect(revoked).toEqual(['blob:p/held']);
  });

  it('unpins once however often release is called', async () => {
    const first = acquireImageUrl('p', 'held');
    const second = acquireImageUrl('p', 'held');
    await first.url;
    first.release();
    first.release();
    await loadMany('p', IMAGE_CACHE_MAX_ENTRIES + 5);
    expect(revoked).not.toContain('blob:p/held');
    second.release();
    await loadMany('p', 1, 1000);
    expect(revoked.at(-1)).toBe('blob:p/held');
  });

  it('never removes an entry that is still loading, and shares its one read', async () => {
    let finish: (blob: Blob) => void = () => undefined;
    vi.mocked(storageApi.readImage).mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    const slow = getImageUrl('p', 'slow');
    await loadMany('p', IMAGE_CACHE_MAX_ENTRIES + 3);
    expect(getImageUrl('p', 'slow')).toBe(slow);
    finish({ size: 1, name: 'p/slow' } as unknown as Blob);
    expect(await slow).toBe('blob:p/slow');
    expect(reads.filter((r) => r.endsWith('/slow'))).toHaveLength(0);
  });
});

describe('projects and roots', () => {
  it('drops the other projects’ unpinned entries when another project is asked for', async () => {
    const pinned = acquireImageUrl('A', 'kept');
    await pinned.url;
    await loadMany('A', 2);
    await getImageUrl('B', 'x');
    await flush();
    expect(revoked.sort()).toEqual(['blob:A/i0', 'blob:A/i1']);
    reads = [];
    await getImageUrl('A', 'kept');
    expect(reads).toEqual([]);
  });

  it('empties on a new root, pinned entries included, and reads under the new root', async () => {
    const pinned = acquireImageUrl('p', 'kept');
    await pinned.url;
    await loadMany('p', 2);
    setImageCacheRoot('/other');
    await flush();
    expect(revoked.sort()).toEqual(['blob:p/i0', 'blob:p/i1', 'blob:p/kept']);
    await getImageUrl('p', 'kept');
    expect(reads.at(-1)).toBe('/other:p/kept');
    setImageCacheRoot('/other');
    await flush();
    expect(revoked).toHaveLength(3);
  });

  it('forgets a failed read so that the next request reads again', async () => {
    failing.add('gone');
    await expect(getImageUrl('p', 'gone')).rejects.toBe('No se encontró la imagen: gone');
    await flush();
    failing.clear();
    expect(await getImageUrl('p', 'gone')).toBe('blob:p/gone');
    expect(reads.filter((r) => r.endsWith('/gone'))).toHaveLength(2);
  });

  it('evicts one image and serves a seeded one without reading', async () => {
    await getImageUrl('p', 'old');
    evictImageUrl('p', 'old');
    seedImageUrl('p', 'new', 'blob:seeded', 5);
    await flush();
    expect(revoked).toEqual(['blob:p/old']);
    expect(await getImageUrl('p', 'new')).toBe('blob:seeded');
    expect(reads).toEqual([expect.stringMatching(/p\/old$/)]);
  });
});
