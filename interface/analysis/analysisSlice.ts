// The analyses part of the store: record actions (create, rename, audit, undo, lock,
// duplicate, delete), the batch's images, and the run with its pause and cancel requests.

import { createDetectionIO, type DetectionIO, type IOOptions } from '../detection';
import type { SliceCreator } from '../ground/store/types';
import { createBatchActions, type BatchActions } from './batchActions';
import { createDetectionHistory } from './history';
import { createRecordActions, type RecordActions } from './recordActions';
import { createReviewActions, type ReviewSlice } from './review/reviewSlice';
import { runAnalysis, type RunOptions } from './runner/runAnalysis';

export interface RunActions {
  /** Starts a run; resolves when it has ended. Does nothing while another run is active. */
  runAnalysis: (analysisId: string, options?: RunOptions) => Promise<void>;
  requestPause: () => void;
  requestCancel: () => void;
  /** How runs and prompt tests reach the outside world: providers, stored pictures, Cellpose. */
  detectionIO: (options: IOOptions) => DetectionIO;
}

export interface PromptTestSpending {
  /** US$ spent on prompt tests in this session, by project id; a test never changes the project. */
  promptTestSpentUsd: Partial<Record<string, number>>;
  addPromptTestSpending: (projectId: string, usd: number) => void;
}

export type AnalysisSlice = RecordActions & BatchActions & RunActions & ReviewSlice & PromptTestSpending;

export const createAnalysisSlice: SliceCreator<AnalysisSlice> = (set, get, store) => {
  const history = createDetectionHistory();
  return {
    ...createRecordActions(get, set, history, store),
    ...createBatchActions(get, store),
    ...createReviewActions(get, set),
    runAnalysis: (analysisId, options) => runAnalysis(get, analysisId, options),
    requestPause: () => {
      if (get().runner.active) get().setRunner({ pauseRequested: true });
    },
    requestCancel: () => {
      if (get().runner.active) get().setRunner({ cancelRequested: true });
    },
    detectionIO: createDetectionIO,
    promptTestSpentUsd: {},
    addPromptTestSpending: (projectId, usd) =>
      set({ promptTestSpentUsd: { ...get().promptTestSpentUsd, [projectId]: (get().promptTestSpentUsd[projectId] ?? 0) + usd } }),
  };
};
