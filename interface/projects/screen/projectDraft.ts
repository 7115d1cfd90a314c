// What was typed into the new project dialog before "Configurar" took the user to the
// settings: kept for the session in memory, so the dialog opens again with it.

import type { ProviderId } from '../../providers/catalog';

export interface ProjectDraft {
  name: string;
  description: string;
  provider: ProviderId;
  model: string;
}

let kept: ProjectDraft | null = null;

export function keepProjectDraft(draft: ProjectDraft): void {
  kept = draft;
}

export function hasProjectDraft(): boolean {
  return kept !== null;
}

/** The kept draft, once: the dialog that takes it owns it from then on. */
export function takeProjectDraft(): ProjectDraft | null {
  const draft = kept;
  kept = null;
  return draft;
}
