// Moving the open project to another provider, shared by the model picker and the key banner.

import { getProvider, modelDisplayName, type ProviderId } from '../../providers/catalog';
import type { AppState } from '../../ground/store/types';
import { KEY_STATE_SHORT } from '../workflow';

export function settingsModelFor(state: Pick<AppState, 'settings'>, provider: ProviderId): string {
  return state.settings.models[provider] || getProvider(provider)!.defaultModel;
}

/** Sets the project's provider and that provider's model; refused while a run is active. */
export function switchProvider(state: AppState, provider: ProviderId): string | null {
  if (state.runner.active || !state.project || state.project.provider === provider) return null;
  const model = settingsModelFor(state, provider);
  state.updateProject((p) => ({ ...p, provider, model }));
  return model;
}

export function pickerProblem(state: Pick<AppState, 'online' | 'keyStatus'>, provider: ProviderId): string | null {
  if (!state.online) return 'Sin conexión';
  return KEY_STATE_SHORT[state.keyStatus[provider]] ?? null;
}

export function pickerItemLabel(state: Pick<AppState, 'settings'>, provider: ProviderId): string {
  return `${getProvider(provider)!.product} · ${modelDisplayName(settingsModelFor(state, provider))}`;
}
