// The store's assembly: every subsystem's slice in the one store. The ground holds the
// store itself (`useAppStore`); start-up fills it once with `installAppStore`, and tests
// that want a store of their own make one with `createAppStore`.

import { create, type StateCreator } from 'zustand';
import type { AccountSlice } from '../../account/accountSlice';
import { createAccountSlice } from '../../account/accountSlice';
import type { AnalysisSlice } from '../../analysis/analysisSlice';
import { createAnalysisSlice } from '../../analysis/analysisSlice';
import type { DocumentsSlice } from '../../documents/documentsSlice';
import { createDocumentsSlice } from '../../documents/documentsSlice';
import { useAppStore, type AppState } from '../../ground/store';
import { createActionsSlice } from '../../ground/store/actionsSlice';
import { createToastSlice } from '../../ground/store/toastSlice';
import type { ProjectSlice } from '../../projects/projectSlice';
import { createProjectSlice } from '../../projects/projectSlice';
import type { KeysSlice } from '../../providers/keysSlice';
import { createKeysSlice } from '../../providers/keysSlice';
import type { TrainingSlice } from '../../training/trainingSlice';
import { createTrainingSlice } from '../../training/trainingSlice';
import { createShellSlice, type ShellSlice } from './shellSlice';

declare module '../../ground/store/types' {
  interface AppState
    extends ShellSlice, ActionsSlice, ToastSlice, ProjectSlice, AnalysisSlice, KeysSlice, AccountSlice, TrainingSlice, DocumentsSlice {}
}

const assemble: StateCreator<AppState> = (...a) => ({
  ...createProjectSlice(...a),
  ...createAnalysisSlice(...a),
  ...createKeysSlice(...a),
  ...createTrainingSlice(...a),
  ...createAccountSlice(...a),
  ...createDocumentsSlice(...a),
  ...createToastSlice(...a),
  ...createShellSlice(...a),
  ...createActionsSlice(...a),
});

export function createAppStore() {
  return create<AppState>()(assemble);
}

/** Fills the one store with every slice; start-up calls it before anything reads the store. */
export function installAppStore(): void {
  useAppStore.setState(assemble(useAppStore.setState, useAppStore.getState, useAppStore), true);
}

export { useAppStore };
export type { AppState, Focus, ProjectTab, Toast, View } from '../../ground/store';
export { PROJECT_TABS } from '../../ground/store';
