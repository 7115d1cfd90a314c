// Reads TIFF files away from the page's thread: a large picture takes seconds to unpack
// and stretch, and the page goes on answering meanwhile. What a strip unpacks to is
// bounded by its rows (tiffStrips.ts), so a reading ends.

import { CodedError } from '../ground/errors';
import { readTiff, type TiffReply } from './tiff';
import { DAMAGED_DATA } from './tiffDirectories';

// utif2 asks `window` for an optional colour engine when it converts CMYK; a worker has none.
(globalThis as { window?: unknown }).window ??= globalThis;

self.onmessage = (e: MessageEvent<ArrayBuffer>) => {
  let reply: TiffReply;
  try {
    reply = { ok: true, picture: readTiff(e.data) };
  } catch (err) {
    // The reader's refusals are the user's words; anything else thrown on the way is a
    // library's or the engine's, about a file that could not be read.
    reply = { ok: false, error: err instanceof CodedError ? err.message : DAMAGED_DATA };
  }
  // The picture's pixels move to the page rather than being copied.
  self.postMessage(reply, { transfer: reply.ok ? [reply.picture.rgba.buffer as ArrayBuffer] : [] });
};
