// Which files the import accepts and how it reads them. The extension decides what is
// offered; the first bytes decide the decoder, because microscope software often saves
// TIFF data under another extension and the web view cannot draw TIFF at all.

export const IMAGE_EXTENSIONS = [
  'tif',
  'tiff',
  'png',
  'jpg',
  'jpeg',
  'raw',
  'dng',
  'cr2',
  'nef',
  'nrw',
  'arw',
  'orf',
  'rw2',
  'raf',
  'pef',
  'srw',
  'bmp',
  'webp',
] as const;

export const RAW_EXTENSIONS = ['raw', 'dng', 'cr2', 'nef', 'nrw', 'arw', 'orf', 'rw2', 'raf', 'pef', 'srw'] as const;

/** The text after the last "." of a name, lower-cased; a name without a dot is taken whole. */
export function extensionOf(name: string): string {
  return name.slice(name.lastIndexOf('.') + 1).toLowerCase();
}

export function isImageName(name: string): boolean {
  return (IMAGE_EXTENSIONS as readonly string[]).includes(extensionOf(name));
}

export function isRawName(name: string): boolean {
  return (RAW_EXTENSIONS as readonly string[]).includes(extensionOf(name));
}

/** The format word stored in the image record. */
export function formatOf(name: string): string {
  const ext = extensionOf(name);
  if (ext === 'tiff') return 'tif';
  if (ext === 'jpeg') return 'jpg';
  return isRawName(name) ? 'raw' : ext;
}

export type MagicFormat = 'tiff' | 'png' | 'jpeg' | 'bmp' | 'webp' | 'gif';

function startsWith(bytes: Uint8Array, ...prefix: number[]): boolean {
  return bytes.length >= prefix.length && prefix.every((b, i) => bytes[i] === b);
}

function ascii(bytes: Uint8Array, from: number, to: number): string {
  let text = '';
  for (const b of bytes.subarray(from, to)) text += String.fromCharCode(b);
  return text;
}

/** The picture format named by the file's first bytes, or null when none is known. */
export function sniffFormat(bytes: Uint8Array): MagicFormat | null {
  if (startsWith(bytes, 0x49, 0x49, 0x2a, 0x00) || startsWith(bytes, 0x4d, 0x4d, 0x00, 0x2a)) return 'tiff';
  if (startsWith(bytes, 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)) return 'png';
  if (startsWith(bytes, 0xff, 0xd8, 0xff)) return 'jpeg';
  if (ascii(bytes, 0, 4) === 'RIFF' && ascii(bytes, 8, 12) === 'WEBP') return 'webp';
  if (ascii(bytes, 0, 4) === 'GIF8') return 'gif';
  if (startsWith(bytes, 0x42, 0x4d) && bytes.length >= 26) return 'bmp';
  return null;
}

/** The decoder for a file: tiff (the native side's libtiff), raw (native development), web (the web view). */
export type DecoderKind = 'tiff' | 'raw' | 'web';

export function decoderFor(name: string, bytes: Uint8Array): DecoderKind {
  // Most RAW formats are TIFF containers; only the native developer reads their sensor data.
  if (isRawName(name)) return 'raw';
  const magic = sniffFormat(bytes);
  if (magic === 'tiff') return 'tiff';
  if (magic !== null) return 'web';
  const ext = extensionOf(name);
  return ext === 'tif' || ext === 'tiff' ? 'tiff' : 'web';
}
