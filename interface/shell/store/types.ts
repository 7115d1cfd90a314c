// The shape of the one application store, assembled from slices.

import type { StateCreator } from 'zustand';
import type { AccountSlice } from '../../account/accountSlice';
import type { AnalysisSlice } from '../../analysis/analysisSlice';
import type { SessionUser } from '../../account/session';
import type { ProjectSlice } from '../../projects/projectSlice';
import type { KeysSlice } from '../../providers/keysSlice';
import type { TrainingSlice } from '../../training/trainingSlice';
import type { AppSettings } from '../settings';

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

export interface ShellSlice {
  ready: boolean;
  user: SessionUser | null;
  settings: AppSettings;
  view: View;
  focus: Focus;
  back?: { view: View; focus: Focus };
  online: boolean;
  runner: RunnerState;
  init: () => Promise<void>;
  setUser: (user: SessionUser | null) => void;
  setSettings: (patch: Partial<AppSettings>) => void;
  go: (view: View, focus?: Focus) => void;
  clearFocus: () => void;
  setRunner: (patch: Partial<RunnerState>) => void;
}

export interface ToastSlice {
  toasts: Toast[];
  toast: (text: string, kind?: ToastKind, action?: ToastAction) => void;
  dismissToast: (id: string) => void;
}

export type AppState = ShellSlice & ToastSlice & ProjectSlice & AnalysisSlice & KeysSlice & AccountSlice & TrainingSlice;

export type SliceCreator<T> = StateCreator<AppState, [], [], T>;
