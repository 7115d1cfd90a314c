// Reads a file that the user picked in an open dialog. Kept in its own module so the
// bundle loads it only on first use (image import and documents).

import { invoke } from '../ground/channel';

/** `maxBytes`: a larger file is refused before it is read ("TOO_LARGE: …"). */
export async function readFile(path: string, maxBytes?: number): Promise<Uint8Array> {
  const args = maxBytes === undefined ? { path } : { path, maxBytes };
  return new Uint8Array(await invoke<ArrayBuffer>('read_local_file', args));
}
