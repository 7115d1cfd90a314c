// Reads a file that the user picked in an open dialog. Kept in its own module so the
// bundle loads it only on first use (image import and documents).

import { invoke } from '../shell/channel';

export async function readFile(path: string): Promise<Uint8Array> {
  return new Uint8Array(await invoke<ArrayBuffer>('read_local_file', { path }));
}
