// Pictures and documents a record names whose files are not in its project folder: found,
// dropped and named for the user in one wording, wherever a record meets files it did not
// come with (a file of unsaved changes imported, a version written over another one).

import type { ProjectFiles } from './storageApi';
import type { Project } from './types';

/** What a project folder holds that has no files at all (a record brought in from elsewhere). */
export const NO_FILES: ProjectFiles = { images: [], docs: [] };

/** "«a», «b» y 3 más": at most ten names, each cut short (a record from outside may name anything). */
function namedList(names: readonly string[]): string {
  const shown = names.slice(0, 10).map((n) => `«${n.length > 80 ? `${n.slice(0, 79)}…` : n}»`);
  const more = names.length > shown.length ? ` y ${names.length - shown.length} más` : '';
  return shown.join(', ') + more;
}

/** The sentence that names files a record lists and the folder lacks. */
export function missingFilesText(names: readonly string[]): string {
  return `faltan los archivos de ${namedList(names)}. Agregalos de nuevo para trabajar con ellos.`;
}

/**
 * The record without the training pictures, analysis pictures and documents whose file is not
 * among `files` (the same object when none is missing), and their names, each once, in the
 * record's order.
 */
export function withoutMissingFiles(project: Project, files: ProjectFiles): { project: Project; missing: string[] } {
  const images = new Set(files.images);
  const docs = new Set(files.docs);
  const missing: string[] = [];
  const keep = <T extends { id: string; name: string }>(list: readonly T[], there: Set<string>): T[] => {
    const kept = list.filter((item) => there.has(item.id));
    if (kept.length < list.length) for (const item of list) if (!there.has(item.id)) missing.push(item.name || 'sin nombre');
    return kept;
  };
  const trainingImages = keep(project.trainingImages, images);
  let analysesChanged = false;
  const analyses = project.analyses.map((a) => {
    const kept = keep(a.images, images);
    if (kept.length === a.images.length) return a;
    analysesChanged = true;
    return { ...a, images: kept };
  });
  const documents = project.documents && keep(project.documents, docs);
  if (missing.length === 0) return { project, missing };
  return {
    project: {
      ...project,
      trainingImages: trainingImages.length === project.trainingImages.length ? project.trainingImages : trainingImages,
      analyses: analysesChanged ? analyses : project.analyses,
      ...(documents && documents.length < (project.documents?.length ?? 0) ? { documents } : {}),
    },
    missing: [...new Set(missing)],
  };
}
