// Reads TIFF files away from the page's thread. utif2 unpacks compressed strips with no
// bound on what they give: a few megabytes of LZW can keep it writing for minutes, and
// here that holds this worker, never the page.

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
