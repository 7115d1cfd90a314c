// File names of exported files and of the entries inside their zip files.

import type { Analysis, Project } from '../../projects/types';

export const BASE_NAME_LIMIT = 120;
const FORBIDDEN = /[\\/:*?"<>|]/g;
// Control characters have no place in a file name and some tools refuse them.
const CONTROL = /[\u0000-\u001f\u007f]/g;

/** The first `limit` characters, counted by code point so an emoji is never cut in two. */
export function cutCodePoints(text: string, limit: number): string {
  let end = 0;
  let count = 0;
  for (const ch of text) {
    if (count === limit) break;
    end += ch.length;
    count++;
  }
  return text.slice(0, end);
}

export function exportBaseName(project: Pick<Project, 'name'>, summary: { analysis: Pick<Analysis, 'name'> }): string {
  return cutCodePoints(`${project.name} - ${summary.analysis.name}`.replace(FORBIDDEN, '_').replace(CONTROL, '_'), BASE_NAME_LIMIT);
}

/**
 * A name safe for a file or a folder inside a zip. A name made only of dots would
 * climb out of the folder it is extracted into, so it counts as no name.
 */
export function safeFileName(text: string): string {
  const name = text.replace(FORBIDDEN, '_').replace(CONTROL, '_').trim();
  return name === '' || /^\.+$/.test(name) ? 'sin_nombre' : name;
}

export function stemOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? name : name.slice(0, dot);
}

/**
 * Image id → file stem, unique among the images even when letter case is ignored, since
 * the files land side by side in one folder, and on Windows and macOS "Celda" and
 * "celda" are the same file.
 */
export function uniqueImageNames(images: readonly { id: string; name: string }[]): Map<string, string> {
  const used = new Set<string>();
  const stems = new Map<string, string>();
  for (const image of images) {
    const stem = safeFileName(stemOf(image.name));
    let candidate = stem;
    for (let n = 2; used.has(candidate.toLowerCase()); n++) candidate = `${stem}_${n}`;
    used.add(candidate.toLowerCase());
    stems.set(image.id, candidate);
  }
  return stems;
}
