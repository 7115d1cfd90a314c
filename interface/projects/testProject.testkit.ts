import type { Project } from './types';

/**
 * A small project record for tests; fields not given are empty. Nested records may be
 * partial: the shell reads only a few of their fields.
 */
export function testProject(over: Record<string, unknown> = {}): Project {
  return {
    id: 'p_0123456789abcdef',
    name: 'Conteo de linfocitos',
    description: '',
    provider: 'gemini',
    model: 'gemini-3.8-flash',
    createdAt: 0,
    updatedAt: 0,
    labels: [],
    trainingImages: [],
    prompt: { about: '', rules: '', versions: [] },
    analyses: [],
    ...over,
  } as Project;
}

export function marks(labelId: string, n: number) {
  return Array.from({ length: n }, (_, i) => ({ id: `m_${labelId}${i}`, shape: 'rect' as const, x: 0, y: 0, w: 0.1, h: 0.1, labelId }));
}
