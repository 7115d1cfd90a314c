// The mark edits both canvas screens offer (the image editor's detections, the training
// screen's example marks), worded for each, as published actions.

import { DELETE_KEY_LABEL, MOD_KEY_LABEL } from '../../ground/keys';
import type { ScreenAction } from '../../ground/store';

export interface MarkEdits {
  canDelete: boolean;
  onDelete: () => void;
  /** The screen's rules for the Delete key beyond `canDelete`. */
  deleteKey?: ScreenAction['keyAccepts'];
  canUndo: boolean;
  onUndo: () => void;
  canRedo: boolean;
  onRedo: () => void;
  canCopy: boolean;
  onCopy: () => void;
  canPaste: boolean;
  onPaste: () => void;
}

export interface MarkActions {
  'edit.delete': ScreenAction;
  'edit.undo': ScreenAction;
  'edit.redo': ScreenAction;
  'edit.copy': ScreenAction;
  'edit.paste': ScreenAction;
}

/** What the screen calls the thing it edits: "detección" in the editor, "marca" in training. */
export interface MarkWords {
  deleteTitle: string;
  /** "la detección", "la marca". */
  the: string;
}

export const DETECTION_WORDS: MarkWords = { deleteTitle: 'Borrar detección', the: 'la detección' };
export const MARK_WORDS: MarkWords = { deleteTitle: 'Borrar marca seleccionada', the: 'la marca' };

export function markActions(words: MarkWords, m: MarkEdits): MarkActions {
  return {
    'edit.delete': { label: `${words.deleteTitle} (${DELETE_KEY_LABEL})`, enabled: m.canDelete, run: m.onDelete, keyAccepts: m.deleteKey },
    'edit.undo': { label: `Deshacer (${MOD_KEY_LABEL} Z)`, enabled: m.canUndo, run: m.onUndo },
    'edit.redo': { label: `Rehacer (${MOD_KEY_LABEL} ⇧ Z)`, enabled: m.canRedo, run: m.onRedo },
    'edit.copy': {
      label: `Copiar ${words.the} seleccionada, o todas si no hay ninguna (${MOD_KEY_LABEL} C). Pegar en otra imagen: ${MOD_KEY_LABEL} V`,
      enabled: m.canCopy,
      run: m.onCopy,
    },
    'edit.paste': { label: `Pegar (${MOD_KEY_LABEL} V)`, enabled: m.canPaste, run: m.onPaste },
  };
}
