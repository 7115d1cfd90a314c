// The four workflow steps of a project and the key banner's choice: plain functions of
// the project and the key state.

import type { Project } from '../projects/types';
import { PROVIDERS, type ProviderId } from '../providers/catalog';
import type { KeyStatus } from '../providers/keysSlice';
import type { ProjectTab } from '../ground/store/types';

export interface WorkflowStep {
  n: number;
  tab: ProjectTab;
  label: string;
  hint: string;
  done: boolean;
}

const MIN_EXAMPLES_PER_LABEL = 5;

export function isTrainingDone(project: Project): boolean {
  if (project.labels.length === 0) return false;
  const counts = new Map<string, number>();
  for (const image of project.trainingImages) {
    for (const mark of image.marks) counts.set(mark.labelId, (counts.get(mark.labelId) ?? 0) + 1);
  }
  return project.labels.every((label) => (counts.get(label.id) ?? 0) >= MIN_EXAMPLES_PER_LABEL);
}

export function workflowSteps(project: Project): WorkflowStep[] {
  return [
    {
      n: 1,
      tab: 'training',
      label: 'Entrenamiento',
      hint: 'Marcá al menos 5 células de ejemplo por etiqueta',
      done: isTrainingDone(project),
    },
    {
      n: 2,
      tab: 'prompt',
      label: 'Prompt',
      hint: 'Escribí de qué se trata y cómo decidir cada etiqueta',
      done: project.prompt.about.trim() !== '' && project.prompt.rules.trim() !== '',
    },
    {
      n: 3,
      tab: 'analysis',
      label: 'Análisis',
      hint: 'Cargá un lote de fotos y dejá que la IA cuente',
      done: project.analyses.some((a) => a.images.some((img) => img.status === 'done')),
    },
    {
      n: 4,
      tab: 'results',
      label: 'Resultados',
      hint: 'Revisá métricas, correcciones y exportá',
      done: project.analyses.some((a) => a.status === 'done'),
    },
  ];
}

/** The first step not done, or none when all are. */
export function currentStep(steps: readonly WorkflowStep[]): number | null {
  return steps.find((s) => !s.done)?.n ?? null;
}

export const KEY_STATE_SHORT: Partial<Record<KeyStatus, string>> = {
  missing: 'Sin clave de API',
  invalid: 'Clave de API inválida',
  offline: 'Sin conexión',
};

export type KeyBannerState = { kind: 'offline' } | { kind: 'missing'; alternative: ProviderId | null } | { kind: 'invalid'; message: string } | null;

const BANNER_TABS: readonly ProjectTab[] = ['prompt', 'analysis', 'documents'];

export function keyBannerState(args: {
  tab: ProjectTab;
  project: Pick<Project, 'provider' | 'detectionMode'>;
  online: boolean;
  keyStatus: Record<ProviderId, KeyStatus>;
  keyError: Partial<Record<ProviderId, string>>;
}): KeyBannerState {
  const { tab, project, online, keyStatus, keyError } = args;
  if (!BANNER_TABS.includes(tab)) return null;
  if (tab !== 'documents' && project.detectionMode === 'local') return null;
  const status = keyStatus[project.provider];
  if (!online || status === 'offline') return { kind: 'offline' };
  if (status === 'missing') {
    const alternative = PROVIDERS.find((p) => p.id !== project.provider && keyStatus[p.id] === 'valid');
    return { kind: 'missing', alternative: alternative?.id ?? null };
  }
  if (status === 'invalid') {
    return { kind: 'invalid', message: keyError[project.provider] || 'El proveedor rechazó la clave.' };
  }
  return null;
}

/** Initials of a project: the first character of each of the first two words that start with a letter or digit. */
export function projectInitials(name: string): string {
  return name
    .split(/\s+/)
    .filter((word) => /^[\p{L}\p{N}]/u.test(word))
    .slice(0, 2)
    .map((word) => word[0].toUpperCase())
    .join('');
}
