// Image sources handed over by pickers and drops: a name and a way to read the bytes.
// Only names with an accepted image extension become sources; the rest are dropped
// without a message.

import { IS_DESKTOP } from '../ground/channel';
import { pickFiles, pickFilesInBrowser } from '../projects/dialogs';
import { IMAGE_EXTENSIONS, isImageName } from './extensions';
import { IMAGE_MAX_BYTES, imageTooLargeText } from './sizeLimit';
import { interfaceError } from '../ground/errors';

export interface ImageSource {
  name: string;
  read: () => Promise<Uint8Array>;
  /** The file's path when a dialog or a window drop named it: the native import reads it itself. */
  path?: string;
}

export const PICK_IMAGES_TITLE = 'Agregar imágenes';

/** The last path component after the last "/" or "\". */
export function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

/** Sources from browser file objects (a drop or a file input). */
export function sourcesFromFiles(files: File[]): ImageSource[] {
  return files
    .filter((file) => isImageName(file.name))
    .map((file) => ({
      name: file.name,
      read: async () => {
        // Measured before anything is read: a whole-slide scan must not be copied into memory to be refused.
        if (file.size > IMAGE_MAX_BYTES) throw interfaceError(imageTooLargeText(file.size));
        return new Uint8Array(await file.arrayBuffer());
      },
    }));
}

/** Sources from paths that a dialog or a window drop recorded with the native side. */
export function sourcesFromPaths(paths: string[]): ImageSource[] {
  return paths
    .filter((path) => isImageName(baseName(path)))
    .map((path) => ({
      name: baseName(path),
      path,
      // The native read measures the file before it opens it; one over the limit is
      // refused with TOO_LARGE, its size and the limit in the message.
      read: async () => (await import('../documents/readFile')).readFile(path, IMAGE_MAX_BYTES),
    }));
}

/** The accept list of a file input: each extension as ".ext", joined by commas. */
export const IMAGE_ACCEPT = IMAGE_EXTENSIONS.map((ext) => `.${ext}`).join(',');

/** The user's chosen images: the open dialog on the desktop, a file input in the browser. */
export async function pickImageSources(): Promise<ImageSource[]> {
  if (!IS_DESKTOP) return sourcesFromFiles(await pickFilesInBrowser(IMAGE_ACCEPT));
  const paths = await pickFiles({ multiple: true, extensions: [...IMAGE_EXTENSIONS], title: PICK_IMAGES_TITLE });
  return sourcesFromPaths(paths);
}
