// The page-wide cache of object URLs of stored images, keyed by project and image.
// Each file is read once while its entry lives; the least recently used entries go
// first past 200 entries or 512 MiB of PNG bytes, but an entry that a view pins or that
// is still loading is never removed by those bounds. Turning to another project drops
// the other projects' unpinned entries; a new projects folder empties the cache.
// Beside it, the thumbnails that the native import made, for this session: a thumbnail
// shows one in place of the whole stored picture when there is one.

import { storageApi } from '../projects/storageApi';

export const IMAGE_CACHE_MAX_ENTRIES = 200;
export const IMAGE_CACHE_MAX_BYTES = 512 * 1024 * 1024;
export const THUMBNAIL_MAX_ENTRIES = 2000;

interface Entry {
  p: Promise<string>;
  url?: string;
  bytes: number;
  pins: number;
}

// Oldest first: a Map keeps insertion order, and a hit re-inserts its entry at the end.
const cache = new Map<string, Entry>();
let root = '';
let lastProject = '';
// Oldest first, as the cache above.
const thumbnails = new Map<string, string>();

function dropThumbnail(key: string): void {
  const url = thumbnails.get(key);
  if (url === undefined) return;
  thumbnails.delete(key);
  try {
    URL.revokeObjectURL(url);
  } catch {
    // A URL the page no longer knows needs no revoking.
  }
}

export function imageCacheKey(projectId: string, imageId: string): string {
  return `${projectId}/${imageId}`;
}

function revoke(entry: Entry): void {
  entry.p.then(
    (url) => {
      try {
        URL.revokeObjectURL(url);
      } catch {
        // A URL the page no longer knows needs no revoking.
      }
    },
    () => undefined,
  );
}

function remove(key: string, entry: Entry): void {
  cache.delete(key);
  revoke(entry);
}

function trim(): void {
  let count = cache.size;
  let total = 0;
  for (const entry of cache.values()) total += entry.bytes;
  for (const [key, entry] of cache) {
    if (count <= IMAGE_CACHE_MAX_ENTRIES && total <= IMAGE_CACHE_MAX_BYTES) break;
    if (entry.pins > 0 || entry.url === undefined) continue;
    remove(key, entry);
    count -= 1;
    total -= entry.bytes;
  }
}

function turnToProject(projectId: string): void {
  if (projectId === lastProject) return;
  lastProject = projectId;
  const prefix = `${projectId}/`;
  for (const [key, entry] of cache) {
    if (!key.startsWith(prefix) && entry.pins === 0) remove(key, entry);
  }
  for (const key of [...thumbnails.keys()]) if (!key.startsWith(prefix)) dropThumbnail(key);
}

// Reads in flight at once: a grid that mounts a screenful of thumbnails must not have
// all their answers land in one task of the page and hold its frames.
const MAX_READS = 4;
let reading = 0;
const waiting: (() => void)[] = [];

async function readQueued(projectId: string, imageId: string): Promise<Blob> {
  if (reading >= MAX_READS) await new Promise<void>((go) => waiting.push(go));
  reading += 1;
  try {
    return await storageApi.readImage(root, projectId, imageId);
  } finally {
    reading -= 1;
    waiting.shift()?.();
  }
}

function load(key: string, projectId: string, imageId: string): Entry {
  const entry: Entry = { p: Promise.resolve(''), bytes: 0, pins: 0 };
  entry.p = readQueued(projectId, imageId).then((blob) => {
    entry.bytes = blob.size;
    return URL.createObjectURL(blob);
  });
  entry.p.then(
    (url) => {
      entry.url = url;
      trim();
    },
    () => {
      // Forget the failed read so that the next request reads the file again.
      if (cache.get(key) === entry) cache.delete(key);
    },
  );
  return entry;
}

function getEntry(projectId: string, imageId: string): Entry {
  turnToProject(projectId);
  const key = imageCacheKey(projectId, imageId);
  let entry = cache.get(key);
  if (entry) cache.delete(key);
  else entry = load(key, projectId, imageId);
  // Stored before the read ends, so concurrent requests share one read.
  cache.set(key, entry);
  return entry;
}

/** The object URL of a stored image, for a one-time use; nothing is pinned. */
export function getImageUrl(projectId: string, imageId: string): Promise<string> {
  return getEntry(projectId, imageId).p;
}

export interface AcquiredImageUrl {
  url: Promise<string>;
  /** Unpins the entry; only the first call counts. */
  release: () => void;
}

/** The object URL of a stored image, pinned until `release`. */
export function acquireImageUrl(projectId: string, imageId: string): AcquiredImageUrl {
  const entry = getEntry(projectId, imageId);
  entry.pins += 1;
  let released = false;
  return {
    url: entry.p,
    release: () => {
      if (released) return;
      released = true;
      entry.pins = Math.max(0, entry.pins - 1);
      trim();
    },
  };
}

/** Puts a freshly imported image into the cache so that its first display reads no file. */
export function seedImageUrl(projectId: string, imageId: string, url: string, bytes: number): void {
  const key = imageCacheKey(projectId, imageId);
  const previous = cache.get(key);
  if (previous) remove(key, previous);
  cache.set(key, { p: Promise.resolve(url), url, bytes, pins: 0 });
  trim();
}

/** Keeps the import's thumbnail of a new image for the thumbnails that show it. */
export function seedThumbnail(projectId: string, imageId: string, png: Blob): void {
  const key = imageCacheKey(projectId, imageId);
  dropThumbnail(key);
  thumbnails.set(key, URL.createObjectURL(png));
  for (const old of thumbnails.keys()) {
    if (thumbnails.size <= THUMBNAIL_MAX_ENTRIES) break;
    dropThumbnail(old);
  }
}

/** The object URL of an image's thumbnail, when the import left one in this session. */
export function thumbnailUrl(projectId: string, imageId: string): string | undefined {
  return thumbnails.get(imageCacheKey(projectId, imageId));
}

/** A different projects folder revokes every URL, pinned ones included, and empties the cache. */
export function setImageCacheRoot(next: string): void {
  if (next === root) return;
  for (const [key, entry] of cache) remove(key, entry);
  for (const key of [...thumbnails.keys()]) dropThumbnail(key);
  root = next;
}

/** Revokes and forgets one image's URL and thumbnail, as when the image is deleted. */
export function evictImageUrl(projectId: string, imageId: string): void {
  const key = imageCacheKey(projectId, imageId);
  const entry = cache.get(key);
  if (entry) remove(key, entry);
  dropThumbnail(key);
}

/** A new picture element showing the URL, resolved once the web view has decoded it. */
export async function loadImageElement(url: string): Promise<HTMLImageElement> {
  const image = new Image();
  image.src = url;
  await image.decode();
  return image;
}
