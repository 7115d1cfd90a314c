// Label rules of the training set, as transforms of the project.

import { LABEL_PALETTE } from '../projects/record';
import type { Label, Project, TrainingImage } from '../projects/types';
import { makeId } from '../ground/ids';

/** The first palette colour no label uses, else the colour at the label count. */
export function nextLabelColor(labels: readonly Pick<Label, 'color'>[]): string {
  const used = new Set(labels.map((l) => l.color.toLowerCase()));
  return LABEL_PALETTE.find((c) => !used.has(c)) ?? LABEL_PALETTE[labels.length % LABEL_PALETTE.length];
}

export function findLabelByName(labels: readonly Label[], name: string): Label | undefined {
  const key = name.trim().toLowerCase();
  return labels.find((l) => l.name.trim().toLowerCase() === key);
}

/** The project with a label of that name (found ignoring case, or appended) and its id. */
export function withLabelNamed(project: Project, name: string, description = ''): { project: Project; id: string } {
  const found = findLabelByName(project.labels, name);
  if (found) return { project, id: found.id };
  const label: Label = { id: makeId('l_'), name: name.trim(), color: nextLabelColor(project.labels), description };
  return { project: { ...project, labels: [...project.labels, label] }, id: label.id };
}

/** Removes the label and every training mark that carries it; analyses keep their label ids. */
export function withoutLabel(project: Project, id: string): Project {
  return {
    ...project,
    labels: project.labels.filter((l) => l.id !== id),
    trainingImages: project.trainingImages.map((img) =>
      img.marks.some((m) => m.labelId === id) ? { ...img, marks: img.marks.filter((m) => m.labelId !== id) } : img,
    ),
  };
}

export function markCountsByLabel(images: readonly Pick<TrainingImage, 'marks'>[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const img of images) for (const m of img.marks) counts.set(m.labelId, (counts.get(m.labelId) ?? 0) + 1);
  return counts;
}

/** The import's toast: any failure wins over the count of added images. */
export function importToast(added: number, errors: readonly string[]): { text: string; kind: 'ok' | 'error' } | null {
  if (errors.length > 0) {
    const shown = errors.slice(0, 2).join(' · ') + (errors.length > 2 ? '…' : '');
    return { kind: 'error', text: `No se pudieron importar ${errors.length} ${errors.length === 1 ? 'archivo' : 'archivos'}: ${shown}` };
  }
  if (added === 0) return null;
  return { kind: 'ok', text: added === 1 ? 'Se agregó 1 imagen' : `Se agregaron ${added} imágenes` };
}
