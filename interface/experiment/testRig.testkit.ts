import type { Analysis } from '../projects/types';
import { createAppStore } from '../app/store';
import { testProject } from '../projects/testProject.testkit';

/** A store signed in as ana@lab.org with a project holding these analyses (ids a_1, a_2…). */
export function signedInStore(analyses: Partial<Analysis>[], project: Record<string, unknown> = {}) {
  const store = createAppStore();
  store.setState({
    user: { email: 'ana@lab.org' } as never,
    project: testProject({
      ...project,
      analyses: analyses.map((a, i) => ({ id: `a_${i + 1}`, name: `Análisis ${i + 1}`, createdAt: 0, status: 'done', images: [], ...a })),
    }),
  });
  const p = () => store.getState().project!;
  return { store, get: store.getState, p, a: (i = 0) => p().analyses[i] };
}
