// A batch of detected images for the tests of the editor, the review queue and the analysis
// tab: two labels, AI detections of one size, and an open project that holds the batch.

import type { AppStore } from '../ground/store';
import type { AppState } from '../ground/store/types';
import { testProject } from '../projects/testProject.testkit';
import type { Analysis, AnalysisImage, Detection, Label, Project } from '../projects/types';

export const LABELS: Label[] = [
  { id: 'l_viva', name: 'Viva', color: '#22d3ee', description: '' },
  { id: 'l_muerta', name: 'Muerta', color: '#e879f9', description: '' },
];

/** An AI ellipse labelled Viva; no confidence unless `over` gives one. */
export function detection(id: string, over: Partial<Detection> = {}): Detection {
  return { id, shape: 'ellipse', x: 0.1, y: 0.1, w: 0.05, h: 0.05, labelId: 'l_viva', source: 'ai', ...over };
}

export function batchImage(id: string, status: AnalysisImage['status'], detections: Detection[] = []): AnalysisImage {
  return { id, name: `${id}.png`, width: 1000, height: 800, status, detections };
}

export function batchAnalysis(images: AnalysisImage[], over: Partial<Analysis> = {}): Analysis {
  return { id: 'a_1', name: 'Lote', createdAt: 0, status: 'done', labelsSnapshot: LABELS, images, ...over };
}

/**
 * Opens a project that holds the analysis, with Ana signed in; a change of the project is
 * written straight into the store. `state` adds to that or replaces it.
 */
export function openBatch(store: AppStore, analysis: Analysis, state: Partial<AppState> = {}): void {
  store.setState({
    project: testProject({ labels: analysis.labelsSnapshot ?? LABELS, analyses: [analysis] }),
    user: { email: 'ana@lab.org', name: 'Ana' } as never,
    updateProject: (t: (p: Project) => Project) => store.setState((s) => ({ project: t(s.project!) })),
    ...state,
  });
}
