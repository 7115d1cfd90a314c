// Annotation exports: COCO, GeoJSON, ImageJ ROI and PNG figures, as one file or one zip.

import { saveBytesAs } from '../../projects/dialogs';
import type { Label, Project } from '../../projects/types';
import { cocoText } from './coco';
import { type FigureSize, renderFigure } from './figure';
import { geoJsonText } from './geojson';
import { BASE_NAME_LIMIT, cutCodePoints, safeFileName, uniqueImageNames } from './names';
import { nextTurn, pageTurns } from './pace';
import { roiFilesForImage, roiSizeError } from './roi';
import type { AnnotationImage, ObjectType } from './sources';
import { ZipWriter, zipFiles } from './zip';
import { interfaceError } from '../../ground/errors';

export type AnnotationFormat = 'coco' | 'geojson' | 'roi' | 'png';

export const NO_SOURCES = 'No hay imágenes con marcas para exportar';

export interface ExportAnnotationsOptions {
  project: Pick<Project, 'id' | 'name'>;
  images: readonly AnnotationImage[];
  labels: readonly Label[];
  baseName: string;
  objectType: ObjectType;
  onProgress?: (done: number, total: number) => void;
  /** Told when something was saved differently from what was asked (a figure drawn smaller). */
  onNotice?: (text: string) => void;
}

/** The bytes and how to offer them in the save dialog. */
export interface ExportFile {
  name: string;
  bytes: Uint8Array;
  extension: string;
  mime: string;
}

const ZIP = { extension: 'zip', mime: 'application/zip' };
const encoder = new TextEncoder();

function scaledNotice(image: AnnotationImage, size: FigureSize): string {
  return `La figura de «${image.name}» (${image.width} × ${image.height} px) supera lo que admite un lienzo y se guardó reducida a ${size.width} × ${size.height} px.`;
}

/** A deflated zip of each image's files, image by image, telling the progress as it goes. */
async function zipPerImage(
  images: readonly AnnotationImage[],
  now: Date,
  options: Pick<ExportAnnotationsOptions, 'onProgress'>,
  files: (image: AnnotationImage) => Iterable<[string, Uint8Array]>,
): Promise<Uint8Array> {
  const zip = new ZipWriter(now);
  const pace = pageTurns();
  for (const [i, image] of images.entries()) {
    for (const [name, bytes] of files(image)) zip.add(name, bytes);
    options.onProgress?.(i + 1, images.length);
    await pace();
  }
  return zip.finish();
}

/** Builds the file of one export; throws the failure the menu shows. */
export async function buildAnnotationFile(format: AnnotationFormat, options: ExportAnnotationsOptions): Promise<ExportFile> {
  const { images, labels, project } = options;
  if (images.length === 0) throw interfaceError(NO_SOURCES);
  // The button shows its spinner before the page is busy building.
  await nextTurn();
  const now = new Date();
  const b = cutCodePoints(safeFileName(options.baseName), BASE_NAME_LIMIT);
  const stems = uniqueImageNames(images);
  const stem = (image: AnnotationImage) => stems.get(image.id)!;
  const single = images.length === 1 ? images[0] : null;

  if (format === 'coco') {
    const text = cocoText(images, labels, `${project.name} · ${options.baseName}`, now);
    return { name: `${b} - COCO.json`, bytes: encoder.encode(text), extension: 'json', mime: 'application/json' };
  }
  if (format === 'geojson') {
    const text = (image: AnnotationImage) => encoder.encode(geoJsonText(image, labels, options.objectType));
    if (single) return { name: `${stem(single)}.geojson`, bytes: text(single), extension: 'geojson', mime: 'application/geo+json' };
    const bytes = await zipPerImage(images, now, options, (image) => [[`${stem(image)}.geojson`, text(image)]]);
    return { name: `${b} - GeoJSON.zip`, bytes, ...ZIP };
  }
  if (format === 'roi') {
    // Refused before anything is built: a wrapped coordinate would put the shape elsewhere.
    for (const image of images) {
      const tooLarge = roiSizeError(image);
      if (tooLarge) throw interfaceError(tooLarge);
    }
    const bytes = await zipPerImage(images, now, options, (image) => roiFilesForImage(image, labels, single ? '' : `${stem(image)}/`));
    return { name: single ? `${stem(single)} - RoiSet.zip` : `${b} - ROI.zip`, bytes, ...ZIP };
  }
  const figures: [string, Uint8Array][] = [];
  for (const image of images) {
    const bytes = await renderFigure(project.id, image, labels, (size) => options.onNotice?.(scaledNotice(image, size)));
    figures.push([`${stem(image)}_detecciones.png`, bytes]);
    options.onProgress?.(figures.length, images.length);
  }
  if (single) return { name: figures[0][0], bytes: figures[0][1], extension: 'png', mime: 'image/png' };
  // PNG is compressed already: the zip stores the figures as they are.
  return { name: `${b} - imágenes.zip`, bytes: zipFiles(figures, 0, now), ...ZIP };
}

/** True when saved, false when the save dialog was cancelled. */
export async function exportAnnotations(format: AnnotationFormat, options: ExportAnnotationsOptions): Promise<boolean> {
  const file = await buildAnnotationFile(format, options);
  return saveBytesAs(file.name, file.bytes, file.extension, file.mime, options.project.id);
}
