// The application store. It is created when this module loads, after the former
// local-storage keys have been moved, so the settings are read under the current names.

import { create } from 'zustand';
import { createAccountSlice } from '../../account/accountSlice';
import { createAnalysisSlice } from '../../analysis/analysisSlice';
import { createProjectSlice } from '../../projects/projectSlice';
import { createKeysSlice } from '../../providers/keysSlice';
import { createTrainingSlice } from '../../training/trainingSlice';
import { migrateStoragePrefix } from '../migrateStorage';
import { createShellSlice } from './shellSlice';
import { createToastSlice } from './toastSlice';
import type { AppState } from './types';

export function createAppStore() {
  return create<AppState>()((...a) => ({
    ...createProjectSlice(...a),
    ...createAnalysisSlice(...a),
    ...createKeysSlice(...a),
    ...createTrainingSlice(...a),
    ...createAccountSlice(...a),
    ...createToastSlice(...a),
    ...createShellSlice(...a),
  }));
}

if (typeof localStorage !== 'undefined') migrateStoragePrefix(localStorage);

export const useAppStore = createAppStore();

export type { AppState, Focus, ProjectTab, Toast, View } from './types';
export { PROJECT_TABS } from './types';
