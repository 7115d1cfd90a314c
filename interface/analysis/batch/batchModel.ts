// What the batch view shows for an analysis: its run buttons and the status filter.

import type { Analysis, ImageStatus } from '../../projects/types';
import { countImageStatuses } from '../records';

export type RunButtonKind = 'pause' | 'cancel' | 'retry' | 'analyze' | 'resume' | 'results';

export interface RunButton {
  kind: RunButtonKind;
  text: string;
  primary?: boolean;
  danger?: boolean;
  disabled: boolean;
  title?: string;
}

export interface RunButtonState {
  thisRuns: boolean;
  otherRuns: boolean;
  pauseRequested: boolean;
  /** An import into this batch is under way: a run started now would miss its images. */
  importing: boolean;
}

export const OTHER_RUN = 'Hay otro análisis en curso';
const ADD_IMAGES_FIRST = 'Agregá imágenes al lote';
const IMPORTING = 'Esperá a que termine la importación';

export function runButtons(analysis: Pick<Analysis, 'status' | 'images' | 'locked'>, s: RunButtonState): RunButton[] {
  if (analysis.locked) return [];
  if (s.thisRuns) {
    return [
      { kind: 'pause', text: 'Pausar', disabled: s.pauseRequested },
      { kind: 'cancel', text: 'Cancelar', danger: true, disabled: false },
    ];
  }
  const counts = countImageStatuses(analysis);
  const blocked = s.otherRuns ? OTHER_RUN : s.importing ? IMPORTING : undefined;
  const out: RunButton[] = [];
  if (counts.error > 0 && analysis.status !== 'draft') {
    out.push({ kind: 'retry', text: 'Reintentar con error', disabled: !!blocked, title: blocked });
  }
  if (analysis.status === 'draft') {
    const none = counts.pending === 0;
    out.push({
      kind: 'analyze',
      text: none ? 'Analizar' : `Analizar ${counts.pending}`,
      primary: true,
      disabled: !!blocked || none,
      title: blocked ?? (none ? ADD_IMAGES_FIRST : undefined),
    });
  } else if (counts.pending > 0) {
    const text = analysis.status === 'cancelled' ? 'Analizar pendientes' : 'Reanudar';
    out.push({ kind: 'resume', text, primary: true, disabled: !!blocked, title: blocked });
  }
  if (analysis.status !== 'done' && analysis.status !== 'draft' && counts.done > 0) {
    out.push({ kind: 'results', text: 'Ver resultados', disabled: s.otherRuns, title: s.otherRuns ? OTHER_RUN : undefined });
  }
  return out;
}

export type StatusFilter = 'all' | ImageStatus;

export const BATCH_STATUS_FILTERS: readonly { value: StatusFilter; label: string }[] = [
  { value: 'all', label: 'Todas' },
  { value: 'pending', label: 'Pendiente' },
  { value: 'running', label: 'Analizando' },
  { value: 'done', label: 'Listo' },
  { value: 'error', label: 'Con error' },
];

/** The filter buttons to show, with their counts: empty ones hide unless selected. */
export function visibleFilters(analysis: Pick<Analysis, 'images'>, selected: StatusFilter) {
  const counts = countImageStatuses(analysis);
  return BATCH_STATUS_FILTERS.map((f) => ({ ...f, count: f.value === 'all' ? analysis.images.length : counts[f.value] })).filter(
    (f) => f.value === 'all' || f.count > 0 || f.value === selected,
  );
}
