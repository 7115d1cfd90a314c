// Several exported files in one zip, built in memory and dated at the time of the export.

import { type Zippable, zipSync } from 'fflate';

/** Entry names are unique by construction (image stems); a "/" makes a folder. */
export function zipFiles(files: Iterable<[string, Uint8Array]>, level: 0 | 6, mtime: Date): Uint8Array {
  const entries: Zippable = {};
  for (const [name, bytes] of files) {
    if (Object.hasOwn(entries, name)) throw new Error(`Nombre repetido en el archivo zip: ${name}`);
    entries[name] = [bytes, { level, mtime }];
  }
  return zipSync(entries, { level, mtime });
}
