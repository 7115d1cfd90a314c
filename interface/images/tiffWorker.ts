// Reads TIFF files away from the page's thread: a large picture takes seconds to unpack
// and stretch, and the page goes on answering meanwhile. What a strip unpacks to is
// bounded by its rows (tiffStrips.ts), so a reading ends.

import { errorMessage } from '../ground/errors';
import { readTiff, type TiffReply } from './tiff';

// utif2 asks `window` for an optional colour engine when it converts CMYK; a worker has none.
(globalThis as { window?: unknown }).window ??= globalThis;

self.onmessage = (e: MessageEvent<ArrayBuffer>) => {
  let reply: TiffReply;
  try {
    reply = { ok: true, picture: readTiff(e.data) };
  } catch (err) {
    reply = { ok: false, error: errorMessage(err) };
  }
  // The picture's pixels move to the page rather than being copied.
  self.postMessage(reply, { transfer: reply.ok ? [reply.picture.rgba.buffer as ArrayBuffer] : [] });
};
