// Micrometres per pixel turn boxes (fractions of the picture) into physical sizes.
// One rule decides which pixel size is in effect, so every view and export agrees.

import type { Box, ImportedImage, Project } from '../../projects/types';

/** Where a project-wide default can come from; absent means no project default. */
export type Calibration = Pick<Project, 'pixelSizeUm'> | null | undefined;

type Sized = Pick<ImportedImage, 'width' | 'height'>;

/** A pixel size only counts when it is a positive finite number. */
export function validPixelSize(v: unknown): number | null {
  return typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : null;
}

/** The image's own µm/px, else the project's; null when neither is usable (uncalibrated). */
export function effectivePixelSizeUm(image: Pick<ImportedImage, 'pixelSizeUm'>, project: Calibration): number | null {
  return validPixelSize(image.pixelSizeUm) ?? validPixelSize(project?.pixelSizeUm);
}

export interface SizeUm {
  width: number;
  height: number;
  area: number;
  /** The diameter of the circle of equal area. */
  diameter: number;
}

export function detectionSizeUm(box: Pick<Box, 'w' | 'h' | 'shape'>, image: Sized, umPerPx: number): SizeUm {
  const width = box.w * image.width * umPerPx;
  const height = box.h * image.height * umPerPx;
  const area = box.shape === 'ellipse' ? (Math.PI / 4) * width * height : width * height;
  return { width, height, area, diameter: Math.sqrt((4 * area) / Math.PI) };
}

export function imageAreaMm2(image: Sized, umPerPx: number): number {
  return (image.width * umPerPx * image.height * umPerPx) / 1_000_000;
}

/** NaN when the area is not positive: a density of an unmeasurable field is no number at all. */
export function densityPerMm2(count: number, image: Sized, umPerPx: number): number {
  const area = imageAreaMm2(image, umPerPx);
  return area > 0 ? count / area : NaN;
}

export type LengthUnit = 'µm' | 'mm';

/** µm/px from a line of `pixels` picture pixels that spans `length` units; null unless both are positive. */
export function umPerPixelFromLine(pixels: number, length: number, unit: LengthUnit): number | null {
  if (!(pixels > 0) || !(length > 0) || !Number.isFinite(pixels) || !Number.isFinite(length)) return null;
  return (length * (unit === 'mm' ? 1000 : 1)) / pixels;
}
