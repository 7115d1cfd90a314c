// How the menu writes a key combination, in the platform's own notation.

import { IS_MAC } from '../ground/keys';

export interface KeyMods {
  mod?: boolean;
  shift?: boolean;
}

export function shortcutLabel(key: string, { mod = false, shift = false }: KeyMods = {}, mac = IS_MAC): string {
  if (mac) return `${shift ? '⇧' : ''}${mod ? '⌘' : ''}${key}`;
  return `${mod ? 'Ctrl+' : ''}${shift ? 'Shift+' : ''}${key}`;
}
