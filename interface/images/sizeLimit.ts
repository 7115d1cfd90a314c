// The largest picture file the import takes, and how a refusal reads. The native
// import refuses the same size with the same words (src/media/pixel_commands.cpp):
// decoding holds about four times the file's size and the native pixel budget is
// 1 GiB, and 256 MiB of 8-bit samples is already the largest canvas the web view draws.

export const IMAGE_MAX_BYTES = 256 * 1024 * 1024;

const UNITS = ['KB', 'MB', 'GB', 'TB'];

/** "999 bytes", "30 MB", "2,1 GB": binary units, one decimal rounded up, as the native side writes them. */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} bytes`;
  let unit = 0;
  let scale = 1024;
  while (unit < UNITS.length - 1 && bytes >= scale * 1024) {
    scale *= 1024;
    unit += 1;
  }
  const tenths = Math.ceil((bytes * 10) / scale);
  const whole = Math.floor(tenths / 10);
  return `${tenths % 10 === 0 ? whole : `${whole},${tenths % 10}`} ${UNITS[unit]}`;
}

/** The refusal of a picture of `bytes`. */
export function imageTooLargeText(bytes: number): string {
  return `El archivo pesa ${sizeText(bytes)}; se admiten hasta ${sizeText(IMAGE_MAX_BYTES)}`;
}
