// The shape of the one application store: the types every slice shares.

import type { StateCreator } from 'zustand';

export const PROJECT_TABS = ['training', 'prompt', 'analysis', 'results', 'documents', 'context'] as const;
export type ProjectTab = (typeof PROJECT_TABS)[number];

export type View =
  | { kind: 'projects' }
  | { kind: 'project'; tab: ProjectTab }
  | { kind: 'settings'; from?: 'project' };

export interface Focus {
  analysisId?: string;
  imageId?: string;
  batchView?: 'grid' | 'plate' | 'data';
  trainingImageId?: string;
  trainingView?: 'anotar';
}

export type ToastKind = 'info' | 'ok' | 'error';

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface Toast {
  id: string;
  kind: ToastKind;
  text: string;
  action?: ToastAction;
}

export interface RunnerState {
  analysisId: string | null;
  active: boolean;
  pauseRequested: boolean;
  cancelRequested: boolean;
  error?: { code: string; message: string } | null;
}

export interface ToastSlice {
  toasts: Toast[];
  toast: (text: string, kind?: ToastKind, action?: ToastAction) => void;
  dismissToast: (id: string) => void;
}

/**
 * The whole state of the one store. It is empty here on purpose: the app layer's store
 * assembly (app/store) declares it as the sum of every subsystem's slice, so this frame
 * names no subsystem and every module still sees the complete type.
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface AppState {}

export type SliceCreator<T> = StateCreator<AppState, [], [], T>;
