// What the root shows, from the store alone: there is no address routing.

import type { SessionUser } from '../account/session';
import type { Project } from '../projects/types';
import type { View } from '../ground/store/types';

export type RootScreen = 'nothing' | 'login' | 'settings' | 'project' | 'projects';

export function rootScreen(state: { ready: boolean; user: SessionUser | null; view: View; project: Project | null }): RootScreen {
  if (!state.ready) return 'nothing';
  if (!state.user) return 'login';
  if (state.view.kind === 'settings') return 'settings';
  if (state.view.kind === 'project' && state.project) return 'project';
  return 'projects';
}
