// Analysis records outside a run: new drafts, status names, readers of detections and
// counts, the audit entries and small immutable update helpers.

import type { Analysis, AnalysisImage, AnalysisStatus, AuditAction, AuditEntry, Detection, ImageStatus, Label, Project } from '../projects/types';
import { makeId } from '../ground/ids';

export const ANALYSIS_STATUS_LABELS: Record<AnalysisStatus, { text: string; color: string }> = {
  draft: { text: 'Borrador', color: 'var(--faint)' },
  running: { text: 'En curso', color: 'var(--accent)' },
  paused: { text: 'Pausado', color: 'var(--warn)' },
  done: { text: 'Listo', color: 'var(--ok)' },
  cancelled: { text: 'Cancelado', color: 'var(--muted)' },
};

export const AUDIT_ACTION_LABELS: Record<AuditAction, string> = {
  add: 'Agregó detección',
  delete: 'Borró detección',
  restore: 'Restauró detección',
  relabel: 'Cambió etiqueta',
  move: 'Movió detección',
  resize: 'Cambió tamaño',
  paste: 'Pegó marcas',
  undo: 'Deshizo',
  redo: 'Rehízo',
  well: 'Asignó pocillo',
  hemocytometer: 'Ajustó cámara de conteo',
  lock: 'Cerró el análisis',
  meta: 'Cambió datos de imagen',
  review: 'Aceptó detección (cola de revisión)',
  reference: 'Cambió el conteo de referencia',
};

export const UNKNOWN_USER = 'desconocido';
export const UNNAMED_ANALYSIS = 'Análisis sin nombre';

export function newAnalysis(existing: readonly Pick<Analysis, 'name'>[], now = Date.now()): Analysis {
  const names = new Set(existing.map((a) => a.name));
  let n = existing.length + 1;
  while (names.has(`Análisis ${n}`)) n += 1;
  return { id: makeId('a_'), name: `Análisis ${n}`, createdAt: now, status: 'draft', images: [] };
}

export function liveDetections(image: Pick<AnalysisImage, 'detections'>): Detection[] {
  return image.detections.filter((d) => !d.deleted);
}

export function countLiveCells(analysis: Pick<Analysis, 'images'>): number {
  let n = 0;
  for (const image of analysis.images) if (image.status === 'done') n += liveDetections(image).length;
  return n;
}

export function countImageStatuses(analysis: Pick<Analysis, 'images'>): Record<ImageStatus, number> {
  const counts: Record<ImageStatus, number> = { pending: 0, running: 0, done: 0, error: 0 };
  for (const image of analysis.images) counts[image.status] += 1;
  return counts;
}

export function analysisLabels(analysis: Pick<Analysis, 'labelsSnapshot'>, project: Pick<Project, 'labels'>): Label[] {
  const frozen = analysis.labelsSnapshot ?? [];
  const known = new Set(frozen.map((l) => l.id));
  return [...frozen, ...project.labels.filter((l) => !known.has(l.id))];
}

export type AuditInput = Omit<AuditEntry, 'at' | 'user'>;

export function stampAudit(entries: readonly AuditInput[], user: string, now = Date.now()): AuditEntry[] {
  return entries.map((e) => ({ ...e, at: now, user }));
}

export function auditChangeText(entry: Pick<AuditEntry, 'from' | 'to'>): string {
  if (entry.from !== undefined && entry.to !== undefined) return `${entry.from} → ${entry.to}`;
  return entry.from ?? entry.to ?? '';
}

/** A corrected image: deleted, hand-made or relabelled detections, counted for the thumbnail. */
export function countCorrections(image: Pick<AnalysisImage, 'detections'>): number {
  return image.detections.filter((d) => d.deleted || d.source === 'manual' || (d.aiLabelId !== undefined && d.aiLabelId !== d.labelId)).length;
}

export function findAnalysis(project: Pick<Project, 'analyses'> | null | undefined, id: string): Analysis | undefined {
  return project?.analyses.find((a) => a.id === id);
}

/** The project with one analysis transformed; the same project when nothing changed. */
export function withAnalysis(project: Project, id: string, transform: (a: Analysis) => Analysis): Project {
  let changed = false;
  const analyses = project.analyses.map((a) => {
    if (a.id !== id) return a;
    const next = transform(a);
    if (next !== a) changed = true;
    return next;
  });
  return changed ? { ...project, analyses } : project;
}

export function withImage(analysis: Analysis, imageId: string, transform: (i: AnalysisImage) => AnalysisImage): Analysis {
  let changed = false;
  const images = analysis.images.map((i) => {
    if (i.id !== imageId) return i;
    const next = transform(i);
    if (next !== i) changed = true;
    return next;
  });
  return changed ? { ...analysis, images } : analysis;
}
