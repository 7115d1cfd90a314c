// Physical scale of an image. Shared by the group statistics and every results view so that
// one rule decides which pixel size is in effect.

import type { AnalysisImage, ImportedImage, Project } from '../../projects/types';

export type Calibration = Pick<Project, 'pixelSizeUm'> | null | undefined;

function positiveSize(v: number | undefined): number | null {
  return typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : null;
}

/** Micrometres per pixel in effect for the image, or null when it is uncalibrated. */
export function effectivePixelSizeUm(image: Pick<ImportedImage, 'pixelSizeUm'>, project: Calibration): number | null {
  return positiveSize(image.pixelSizeUm) ?? positiveSize(project?.pixelSizeUm);
}

export function imageAreaMm2(image: Pick<AnalysisImage, 'width' | 'height'>, umPerPx: number): number {
  return (image.width * umPerPx * image.height * umPerPx) / 1_000_000;
}

export function densityPerMm2(count: number, image: Pick<AnalysisImage, 'width' | 'height'>, umPerPx: number): number {
  const areaMm2 = imageAreaMm2(image, umPerPx);
  return areaMm2 > 0 ? count / areaMm2 : NaN;
}
