// The one application store. Only the frame lives here: the app layer fills it with every
// subsystem's slice at start-up (`installAppStore` in app/store), so the ground names no
// subsystem and a slice can read the store without importing the code that assembles it.

import { create } from 'zustand';
import type { AppState } from './types';

export const useAppStore = create<AppState>()(() => ({}) as AppState);

export type AppStore = typeof useAppStore;

export type {
  ActionsSlice,
  AppState,
  Focus,
  ProjectTab,
  RunnerState,
  SliceCreator,
  Toast,
  ToastAction,
  ToastKind,
  ToastOptions,
  ToastSlice,
  ScreenAction,
  ScreenActionId,
  ShortcutPress,
  View,
} from './types';
export { screenAction } from './actionsSlice';
export { PROJECT_TABS } from './types';
