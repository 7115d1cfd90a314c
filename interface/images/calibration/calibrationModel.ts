// The calibration of a project and its images as plain functions: reading and writing the
// µm-per-pixel field, the images a scope covers, and the record changes with their texts.

import type { Analysis, ImportedImage, Project } from '../../projects/types';
import { pluralize } from '../../ground/format';
import { effectivePixelSizeUm, formatPixelSize, validPixelSize } from '../measure';

/** The training images, or the images of one analysis. */
export type CalibrationScope = { kind: 'training' } | { kind: 'analysis'; analysisId: string };

// Digits with one optional decimal comma or point, nothing else: "1.234,5" or "0,5 mm" must not
// quietly become 1.234 or 0.5.
const MICRONS = /^(?:\d+(?:[.,]\d*)?|[.,]\d+)$/;

/** A positive finite number typed with a decimal comma or point; null for anything else. */
export function parseMicrons(text: string): number | null {
  const t = text.trim();
  if (!MICRONS.test(t)) return null;
  return validPixelSize(Number(t.replace(',', '.')));
}

export const MICRONS_HINT = 'Escribí un número mayor que 0, con coma decimal y sin separador de miles ni unidad (p. ej. 0,325).';

/** The message under a field whose text does not parse; none while it is empty or valid. */
export function micronsError(text: string): string | null {
  return text.trim() === '' || parseMicrons(text) !== null ? null : MICRONS_HINT;
}

// No grouping: a field showing "1.234,5" would read back as something else.
const INPUT_FORMAT = new Intl.NumberFormat('es-AR', { maximumSignificantDigits: 6, useGrouping: false });

/** The value for a field: 6 significant digits, decimal comma, trailing zeros dropped; empty without a value. */
export function formatMicronsInput(value: number | null | undefined): string {
  const v = validPixelSize(value);
  return v === null ? '' : INPUT_FORMAT.format(v);
}

export function scopeImages(project: Project, scope: CalibrationScope | null | undefined): ImportedImage[] {
  if (!scope) return [];
  if (scope.kind === 'training') return project.trainingImages;
  return project.analyses.find((a) => a.id === scope.analysisId)?.images ?? [];
}

/** The project's current version of an image: among the training images, then every analysis. */
export function currentImage(project: Project, id: string | null | undefined): ImportedImage | null {
  if (!id) return null;
  return project.trainingImages.find((i) => i.id === id) ?? project.analyses.flatMap((a) => a.images).find((i) => i.id === id) ?? null;
}

/** The locked analysis a scope points at, if any: its images' calibration must not change. */
export function lockedScopeAnalysis(project: Project, scope: CalibrationScope | null | undefined): Analysis | null {
  if (scope?.kind !== 'analysis') return null;
  const analysis = project.analyses.find((a) => a.id === scope.analysisId);
  return analysis?.locked ? analysis : null;
}

export function lockedMessage(analysis: Pick<Analysis, 'name'>): string {
  return `El análisis «${analysis.name}» está bloqueado: la calibración de sus imágenes no se puede cambiar.`;
}

export interface PixelSizeChange {
  project: Project;
  /** Image records changed; an id present in training and in an analysis counts once. */
  changed: number;
}

type ImageEdit = <T extends ImportedImage>(image: T) => T;

function editImages(project: Project, ids: ReadonlySet<string>, edit: ImageEdit): PixelSizeChange {
  const touched = new Set<string>();
  const apply = <T extends ImportedImage>(images: T[]): T[] => {
    let any = false;
    const out = images.map((img) => {
      if (!ids.has(img.id)) return img;
      const next = edit(img);
      if (next === img) return img;
      any = true;
      touched.add(img.id);
      return next;
    });
    return any ? out : images;
  };
  const trainingImages = apply(project.trainingImages);
  // A locked analysis is a finished record: its sizes and densities must not move under it.
  const analyses = project.analyses.map((a) => {
    if (a.locked) return a;
    const images = apply(a.images);
    return images === a.images ? a : { ...a, images };
  });
  if (touched.size === 0) return { project, changed: 0 };
  return { project: { ...project, trainingImages, analyses }, changed: touched.size };
}

/**
 * Sets the image's own µm/px on every image with one of the ids, in training and in every
 * analysis that is not locked; a value read from the image's file is replaced like any other.
 */
export function setImagesPixelSize(project: Project, ids: Iterable<string>, value: number): PixelSizeChange {
  return editImages(project, new Set(ids), (img) => (img.pixelSizeUm === value ? img : { ...img, pixelSizeUm: value }));
}

/** Removes the image's own value, so the project's applies. */
export function clearImagesPixelSize(project: Project, ids: Iterable<string>): PixelSizeChange {
  return editImages(project, new Set(ids), (img) => {
    if (img.pixelSizeUm === undefined) return img;
    const { pixelSizeUm: _, ...rest } = img;
    return rest as typeof img;
  });
}

export function setProjectPixelSize(project: Project, value: number | null): Project {
  if (value === null) {
    if (project.pixelSizeUm === undefined) return project;
    const { pixelSizeUm: _, ...rest } = project;
    return rest as Project;
  }
  return project.pixelSizeUm === value ? project : { ...project, pixelSizeUm: value };
}

export const texts = {
  projectSet: (v: number) => `Calibración del proyecto: ${formatPixelSize(v)}`,
  projectCleared: 'Se quitó la calibración del proyecto',
  imageSet: (name: string, v: number) => `Calibración de ${name}: ${formatPixelSize(v)}`,
  imageCleared: (name: string) => `${name} usa la calibración del proyecto`,
  scopeSet: (count: number, v: number) => `Calibración aplicada a ${pluralize(count, 'imagen', 'imágenes')}: ${formatPixelSize(v)}`,
  scopeButton: (count: number, scope: CalibrationScope) =>
    `Aplicar a las ${count} imágenes ${scope.kind === 'training' ? 'de entrenamiento' : 'del lote'}`,
};

export type PixelSizeSource = 'image' | 'project' | null;

export function pixelSizeSource(image: Pick<ImportedImage, 'pixelSizeUm'>, project: Pick<Project, 'pixelSizeUm'>): PixelSizeSource {
  if (validPixelSize(image.pixelSizeUm) !== null) return 'image';
  return validPixelSize(project.pixelSizeUm) !== null ? 'project' : null;
}

/** The badge's tooltip; the menu bar finds the badge by its beginning. */
export function badgeTitle(image: Pick<ImportedImage, 'pixelSizeUm'> | null, project: Pick<Project, 'pixelSizeUm'>): string {
  const value = effectivePixelSizeUm(image ?? {}, project);
  if (value === null) return 'Sin calibrar: cargá µm por píxel para medir tamaños';
  const from = image && pixelSizeSource(image, project) === 'image' ? ' (de la imagen)' : ' (del proyecto)';
  return `Calibración: ${formatPixelSize(value)}${from}`;
}

/**
 * The locked analysis that forbids changing this image's calibration from this scope: the scope's
 * own analysis, or, for an image found in no training image, the locked analyses that hold it.
 */
export function imageLock(project: Project, scope: CalibrationScope | null | undefined, imageId: string | null | undefined): Analysis | null {
  const fromScope = lockedScopeAnalysis(project, scope);
  if (fromScope || !imageId) return fromScope;
  if (project.trainingImages.some((i) => i.id === imageId)) return null;
  const holders = project.analyses.filter((a) => a.images.some((i) => i.id === imageId));
  return holders.length > 0 && holders.every((a) => a.locked) ? holders[0] : null;
}
