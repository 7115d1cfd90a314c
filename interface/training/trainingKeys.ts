// The training screen's keys, decided apart from the listener.

import { screenKeyAction, stepIndex, type DrawTool, type ScreenKeyAction, type ScreenKeyMap } from '../images/canvas/screenKeys';

export type TrainingTool = DrawTool;

export type TrainingKeyAction = ScreenKeyAction;

export interface TrainingKeyContext {
  inTextEntry: boolean;
  pending: boolean;
  hasImage: boolean;
  counting: boolean;
}

interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** Shift changes nothing; the tools switch while a shape waits for its label; the arrows go round. */
export const TRAINING_KEYS: ScreenKeyMap = {
  shiftBlocks: false,
  toolsWhilePending: true,
  arrowsWrap: true,
};

export function trainingKeyAction(e: KeyPress, c: TrainingKeyContext): TrainingKeyAction | null {
  return screenKeyAction(TRAINING_KEYS, e, { ...c, editable: true });
}

/** The next position when stepping through n images, wrapping at both ends. */
export function wrapIndex(i: number, by: number, n: number): number {
  return stepIndex(TRAINING_KEYS, i, by, n) ?? 0;
}
