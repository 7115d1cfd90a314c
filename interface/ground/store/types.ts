// The shape of the one application store: the types every slice shares.

import type { StateCreator } from 'zustand';

export const PROJECT_TABS = ['training', 'prompt', 'analysis', 'results', 'documents', 'context'] as const;
export type ProjectTab = (typeof PROJECT_TABS)[number];

export type View = { kind: 'projects' } | { kind: 'project'; tab: ProjectTab } | { kind: 'settings'; from?: 'project' };

export interface Focus {
  analysisId?: string;
  imageId?: string;
  batchView?: 'grid' | 'plate' | 'data';
  trainingImageId?: string;
  trainingView?: 'anotar';
  /** The image editor opens in reference mode (the results screen's validation queue). */
  referenceMode?: boolean;
}

export type ToastKind = 'info' | 'ok' | 'error';

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface ToastOptions {
  /** Stays on screen until the user closes it: for a message the screens say nowhere else. */
  untilClosed?: boolean;
}

export interface Toast {
  id: string;
  kind: ToastKind;
  text: string;
  action?: ToastAction;
  untilClosed?: true;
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
  toast: (text: string, kind?: ToastKind, action?: ToastAction, options?: ToastOptions) => void;
  dismissToast: (id: string) => void;
}

/** What the screens offer to the menu bar and the shortcuts while they are shown. */
export type ScreenActionId =
  | 'edit.undo'
  | 'edit.redo'
  | 'edit.copy'
  | 'edit.paste'
  | 'edit.delete'
  | 'view.fullscreen'
  | 'view.fit'
  | 'view.zoomIn'
  | 'view.zoomOut'
  | 'image.quickCount'
  | 'image.display'
  | 'image.calibration'
  | 'image.hemocytometer'
  | 'image.reference'
  | 'analysis.new'
  | 'analysis.batch'
  | 'analysis.compare'
  | 'projects.new'
  | 'projects.search';

/** The parts of a key press that decide a shortcut. */
export interface ShortcutPress {
  key: string;
  shiftKey: boolean;
}

export interface ScreenAction {
  /** The screen's own words for it: the tooltip of its button. */
  label: string;
  enabled: boolean;
  /** Defined for an action that is on or off (a mode or a panel): whether it is on. */
  checked?: boolean;
  run: () => void;
  /**
   * Where the screen's rules for its single key ask more than `enabled` (a drawn shape
   * waiting for its label keeps the keys, Shift may block them): whether this press runs it.
   */
  keyAccepts?: (e: ShortcutPress) => boolean;
}

export interface PublishedAction extends ScreenAction {
  /** Who published it: only the same owner withdraws it. */
  owner: object;
}

export interface ActionsSlice {
  /** Per id, the publishers on display, the latest first. */
  screenActions: Readonly<Partial<Record<ScreenActionId, readonly PublishedAction[]>>>;
  pendingAction: { id: ScreenActionId; view: View } | null;
  publishAction: (id: ScreenActionId, action: ScreenAction, owner: object) => void;
  withdrawAction: (id: ScreenActionId, owner: object) => void;
  /** Runs the action now, or as soon as the screen just gone to offers it. */
  requestAction: (id: ScreenActionId) => void;
}

/**
 * The whole state of the one store. It is empty here on purpose: the app layer's store
 * assembly (app/store) declares it as the sum of every subsystem's slice, so this frame
 * names no subsystem and every module still sees the complete type.
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface AppState {}

export type SliceCreator<T> = StateCreator<AppState, [], [], T>;
