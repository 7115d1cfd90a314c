// ImageJ's ROI files: one 64-byte header per shape, read by the ROI Manager of ImageJ and Fiji.

import type { Label } from '../../projects/types';
import { NO_LABEL_NAME } from '../summary/labels';
import { hexToRgb, pixelBox } from './geometry';
import { safeFileName } from './names';
import type { AnnotationImage, AnnotationShape } from './sources';
import { interfaceError } from '../../ground/errors';

export const ROI_SIZE = 64;
/** Positions are signed 16-bit numbers: past this they would wrap to negative ones. */
export const ROI_MAX_COORDINATE = 32767;
const MISSING_COLOR = '#ffff00';

const TYPE_RECT = 1;
const TYPE_OVAL = 2;

export function roiSizeError(image: Pick<AnnotationImage, 'name' | 'width' | 'height'>): string | null {
  if (image.width <= ROI_MAX_COORDINATE && image.height <= ROI_MAX_COORDINATE) return null;
  return `«${image.name}» mide ${image.width} × ${image.height} px: los archivos ROI de ImageJ admiten hasta ${ROI_MAX_COORDINATE} px por lado`;
}

export function imageJRoi(shape: AnnotationShape, image: Pick<AnnotationImage, 'name' | 'width' | 'height'>, color: string): Uint8Array {
  const tooLarge = roiSizeError(image);
  if (tooLarge) throw interfaceError(tooLarge);
  const bytes = new Uint8Array(ROI_SIZE);
  const view = new DataView(bytes.buffer);
  bytes.set([0x49, 0x6f, 0x75, 0x74]); // "Iout"
  view.setInt16(4, 228);
  bytes[6] = shape.shape === 'ellipse' ? TYPE_OVAL : TYPE_RECT;
  const box = pixelBox(shape, image);
  view.setInt16(8, box.y);
  view.setInt16(10, box.x);
  view.setInt16(12, box.y + box.h);
  view.setInt16(14, box.x + box.w);
  view.setInt16(34, 2);
  const [r, g, b] = hexToRgb(color);
  bytes.set([0xff, r, g, b], 40);
  return bytes;
}

/** File name → bytes, "{prefix}0007-Vivas.roi" for the seventh shape. */
export function roiFilesForImage(image: AnnotationImage, labels: readonly Label[], prefix: string): Map<string, Uint8Array> {
  const byId = new Map(labels.map((l) => [l.id, l]));
  const files = new Map<string, Uint8Array>();
  image.shapes.forEach((shape, k) => {
    const label = byId.get(shape.labelId);
    const name = `${prefix}${String(k + 1).padStart(4, '0')}-${safeFileName(label?.name ?? NO_LABEL_NAME)}.roi`;
    files.set(name, imageJRoi(shape, image, label?.color ?? MISSING_COLOR));
  });
  return files;
}
