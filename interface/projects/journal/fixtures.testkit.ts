// Small records for the journal tests.

import { testProject } from '../testProject.testkit';
import type { Analysis, AnalysisImage, Detection, Project } from '../types';

export const VIVA = { id: 'l_viva', name: 'Viva', color: '#22d3ee', description: 'Núcleo azul' };
export const MUERTA = { id: 'l_muerta', name: 'Muerta', color: '#e879f9', description: '' };

export function det(id: string, over: Partial<Detection> = {}): Detection {
  return { id, shape: 'rect', x: 0.1, y: 0.1, w: 0.05, h: 0.05, labelId: VIVA.id, source: 'ai', ...over };
}

export function image(id: string, detections: Detection[], over: Partial<AnalysisImage> = {}): AnalysisImage {
  return { id, name: `${id}.png`, width: 100, height: 100, status: 'done', detections, ...over };
}

export function analysis(over: Partial<Analysis> = {}): Analysis {
  return { id: 'a_1', name: 'Análisis 1', createdAt: 0, status: 'draft', images: [], ...over };
}

export function project(over: Record<string, unknown> = {}): Project {
  return testProject({ labels: [VIVA, MUERTA], ...over });
}
