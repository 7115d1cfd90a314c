// Changing the per-image data of an analysis: every value that changes is one audit entry,
// and the changes of one action can be taken back together.

import { findAnalysis, type AuditInput } from '../analysis/records';
import type { Analysis, AnalysisImage } from '../projects/types';
import { metaValue } from '../results/stats/meta';
import type { AppState } from '../ground/store/types';

export interface MetaEdit {
  imageId: string;
  field: string;
  value: string;
}

type Get = () => Pick<AppState, 'project' | 'updateAnalysis' | 'appendAudit' | 'toast'>;

export const EMPTY_AUDIT_VALUE = '—';
export const NO_CHANGE_TEXT = 'No hubo cambios';
export const UNDO_REFUSED = 'No se pudo deshacer: el análisis ya no se puede editar';

export const metaAuditText = (field: string, value: string) => `${field}: ${value || EMPTY_AUDIT_VALUE}`;

// defineProperty, so a field named "__proto__" is a value like any other.
const setOwn = (o: Record<string, string>, key: string, value: string) =>
  Object.defineProperty(o, key, { value, enumerable: true, writable: true, configurable: true });

/** The image's data with one value set, or removed when blank. */
export function withMetaValue(meta: AnalysisImage['meta'], field: string, value: string): Record<string, string> {
  const next: Record<string, string> = {};
  if (meta) for (const key of Object.keys(meta)) if (key !== field) setOwn(next, key, meta[key]);
  const v = value.trim();
  if (v) setOwn(next, field, v);
  return next;
}

/** The edits that change something, each with the audit entry it writes (`from` taken before any edit). */
export function keptMetaEdits(analysis: Pick<Analysis, 'images'>, edits: readonly MetaEdit[]): { edits: MetaEdit[]; audit: AuditInput[] } {
  const images = new Map(analysis.images.map((i) => [i.id, i]));
  const current = new Map<string, string>();
  const valueOf = (image: AnalysisImage, field: string) => {
    const key = `${image.id}\u0000${field}`;
    return current.has(key) ? current.get(key)! : metaValue(image, field);
  };
  const kept: MetaEdit[] = [];
  const audit: AuditInput[] = [];
  for (const edit of edits) {
    const image = images.get(edit.imageId);
    if (!image) continue;
    const before = valueOf(image, edit.field);
    const after = edit.value.trim();
    if (before === after) continue;
    current.set(`${image.id}\u0000${edit.field}`, after);
    kept.push({ ...edit, value: after });
    audit.push({ action: 'meta', imageId: image.id, from: metaAuditText(edit.field, before), to: metaAuditText(edit.field, after) });
  }
  return { edits: kept, audit };
}

/** Applies the edits in one update; answers how many distinct images changed. A locked analysis changes nothing. */
export function applyMetaEdits(get: Get, analysisId: string, edits: readonly MetaEdit[]): number {
  const analysis = findAnalysis(get().project, analysisId);
  if (!analysis || analysis.locked) return 0;
  const { edits: kept, audit } = keptMetaEdits(analysis, edits);
  if (kept.length === 0) return 0;
  const byImage = new Map<string, MetaEdit[]>();
  for (const e of kept) byImage.set(e.imageId, [...(byImage.get(e.imageId) ?? []), e]);
  get().updateAnalysis(analysisId, (a) => ({
    ...a,
    images: a.images.map((image) => {
      const mine = byImage.get(image.id);
      if (!mine) return image;
      let meta = image.meta;
      for (const e of mine) meta = withMetaValue(meta, e.field, e.value);
      const next = { ...image, meta };
      if (Object.keys(meta ?? {}).length === 0) delete next.meta;
      return next;
    }),
  }));
  get().appendAudit(analysisId, audit);
  return byImage.size;
}

/** Applies the edits and says so in a toast that can undo them; answers the images changed. */
export function applyMetaEditsWithUndo(
  get: Get,
  analysisId: string,
  edits: readonly MetaEdit[],
  message: (n: number) => string,
  noChangeText = NO_CHANGE_TEXT,
): number {
  const analysis = findAnalysis(get().project, analysisId);
  const before: MetaEdit[] = [];
  if (analysis) {
    const images = new Map(analysis.images.map((i) => [i.id, i]));
    const seen = new Set<string>();
    for (const e of edits) {
      const image = images.get(e.imageId);
      const key = `${e.imageId}\u0000${e.field}`;
      if (!image || seen.has(key)) continue;
      seen.add(key);
      before.push({ imageId: e.imageId, field: e.field, value: metaValue(image, e.field) });
    }
  }
  const n = applyMetaEdits(get, analysisId, edits);
  if (n === 0) {
    get().toast(noChangeText, 'info');
    return 0;
  }
  get().toast(message(n), 'ok', {
    label: 'Deshacer',
    run: () => {
      const now = findAnalysis(get().project, analysisId);
      if (!now || now.locked) return get().toast(UNDO_REFUSED, 'error');
      applyMetaEdits(get, analysisId, before);
    },
  });
  return n;
}
