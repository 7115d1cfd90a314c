// The review queue's session per analysis, kept in the store while the queue is shown and
// started afresh each time the queue is opened, so no filter left off from an earlier visit
// hides doubtful detections. Decisions are ordinary
// audited edits; the tally counts those that still stand, so an undo made anywhere (the
// queue, the editor) shows in it at once.

import type { Detection } from '../../projects/types';
import type { AppState } from '../../ground/store/types';
import { analysisLabels, findAnalysis } from '../records';
import { labelNamer } from '../editor/editorEdits';
import { buildQueue, currentIndex, decide, DEFAULT_FILTERS, type DecisionKind, type ReviewFilters } from './reviewModel';

export interface LoggedDecision {
  imageId: string;
  key: string;
  kind: DecisionKind;
  /** The detection list the decision wrote: it stands while that list is the image's or lies under later edits. */
  result: Detection[];
}

export interface ReviewSession {
  filters: ReviewFilters;
  selectedKey: string | null;
  lastPos: number;
  log: LoggedDecision[];
}

export type ReviewChoice = { kind: 'accept' } | { kind: 'reject' } | { kind: 'relabel'; labelId: string };

export interface ReviewSlice {
  reviewSessions: Record<string, ReviewSession>;
  /** Opening the queue: default filters, nothing selected, an empty decision log. */
  openReviewQueue: (analysisId: string) => void;
  setReviewFilters: (analysisId: string, patch: Partial<ReviewFilters>) => void;
  selectReviewItem: (analysisId: string, key: string | null, pos: number) => void;
  /** One decision on the current item; then the item that followed it becomes current. */
  reviewDecide: (analysisId: string, choice: ReviewChoice) => void;
  /** Undoes the last edit of the image of the last decision that still stands, whichever screen made it. */
  reviewUndo: (analysisId: string) => void;
}

export const NOTHING_TO_UNDO = 'No hay nada para deshacer en esa imagen';

export const EMPTY_SESSION: ReviewSession = { filters: DEFAULT_FILTERS, selectedKey: null, lastPos: 0, log: [] };

/** The decisions of a session that still stand, oldest first. */
export function standingDecisions(
  state: Pick<AppState, 'detectionEditStands'>,
  analysisId: string,
  log: readonly LoggedDecision[],
): LoggedDecision[] {
  return log.filter((d) => state.detectionEditStands(analysisId, d.imageId, d.result));
}

export function createReviewActions(get: () => AppState, set: (partial: Partial<AppState>) => void): ReviewSlice {
  const session = (id: string) => get().reviewSessions[id] ?? EMPTY_SESSION;
  const put = (id: string, patch: Partial<ReviewSession>) => set({ reviewSessions: { ...get().reviewSessions, [id]: { ...session(id), ...patch } } });

  return {
    reviewSessions: {},

    openReviewQueue: (id) => set({ reviewSessions: { ...get().reviewSessions, [id]: EMPTY_SESSION } }),

    setReviewFilters: (id, patch) => put(id, { filters: { ...session(id).filters, ...patch } }),

    selectReviewItem: (id, key, pos) => put(id, { selectedKey: key, lastPos: pos }),

    reviewDecide: (id, choice) => {
      const state = get();
      const analysis = findAnalysis(state.project, id);
      if (!analysis || analysis.locked || !state.project) return;
      const s = session(id);
      const { visible } = buildQueue(analysis, s.filters);
      const at = currentIndex(visible, s.selectedKey, s.lastPos);
      if (at < 0) return;
      const item = visible[at];
      const decision = decide(item.image.detections, item.detection.id, choice, labelNamer(analysisLabels(analysis, state.project)));
      if (!decision) return;
      state.editDetections(id, item.image.id, () => decision.list, [decision.audit]);
      const written = findAnalysis(get().project, id)?.images.find((i) => i.id === item.image.id)?.detections;
      if (written !== decision.list) return;
      const next = visible[at + 1];
      put(id, {
        log: [...s.log, { imageId: item.image.id, key: item.key, kind: decision.kind, result: decision.list }],
        selectedKey: next ? next.key : item.key,
        lastPos: at,
      });
    },

    reviewUndo: (id) => {
      const state = get();
      const analysis = findAnalysis(state.project, id);
      if (!analysis || analysis.locked) return;
      const standing = standingDecisions(state, id, session(id).log);
      const last = standing[standing.length - 1];
      if (!last) return;
      const image = analysis.images.find((i) => i.id === last.imageId);
      // A later edit of the same image, made in the editor, is the one undone first; the decision stands.
      const revertsDecision = image?.detections === last.result;
      if (!state.undoDetections(id, last.imageId)) {
        state.toast(NOTHING_TO_UNDO, 'info');
        return;
      }
      if (revertsDecision) {
        const { visible } = buildQueue(findAnalysis(get().project, id)!, session(id).filters);
        const pos = visible.findIndex((x) => x.key === last.key);
        put(id, { log: session(id).log.filter((d) => d !== last), selectedKey: last.key, lastPos: Math.max(0, pos) });
      }
    },
  };
}
