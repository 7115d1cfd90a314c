// The menu reaches the screens through their visible buttons: it cannot see their private
// state, so the screens' tooltips, texts and keys are the contract between them.

import { IS_MAC } from '../ground/keys';
import type { KeyMods } from './shortcutLabel';

// Neither a dialog's buttons nor the menu's own items may stand in for a screen's button:
// the menu item "Nuevo análisis" would otherwise find itself.
function isBindable(el: HTMLButtonElement): boolean {
  return !el.closest('[role="dialog"]') && !el.closest('[role="menubar"]') && el.checkVisibility();
}

function pageButtons(): HTMLButtonElement[] {
  return Array.from(document.querySelectorAll('button')).filter(isBindable);
}

export function findVisibleButtonByTitle(...prefixes: string[]): HTMLButtonElement | null {
  const buttons = pageButtons();
  for (const prefix of prefixes) {
    const hit = buttons.find((b) => (b.getAttribute('title') ?? '').startsWith(prefix));
    if (hit) return hit;
  }
  return null;
}

export function findVisibleButtonByText(predicate: (text: string) => boolean, enabledOnly = false): HTMLButtonElement | null {
  return pageButtons().find((b) => !(enabledOnly && b.disabled) && predicate((b.textContent ?? '').trim())) ?? null;
}

export function sendShortcutKey(key: string, { mod = false, shift = false }: KeyMods = {}): void {
  const focused = document.activeElement;
  if (focused instanceof HTMLElement) focused.blur();
  document.body.dispatchEvent(
    new KeyboardEvent('keydown', {
      key,
      bubbles: true,
      cancelable: true,
      metaKey: mod && IS_MAC,
      ctrlKey: mod && !IS_MAC,
      shiftKey: shift,
    }),
  );
}

export function hasPasteTarget(): boolean {
  return Array.from(document.querySelectorAll('img[draggable="false"]')).some((img) => img.checkVisibility());
}

const RETRY_MS = 50;

/** Used right after a `go`: the target screen may need a few turns to appear. */
export function clickButtonByText(predicate: (text: string) => boolean, tries = 12): void {
  const button = findVisibleButtonByText(predicate, true);
  if (button) {
    button.click();
    return;
  }
  if (tries > 0) setTimeout(() => clickButtonByText(predicate, tries - 1), RETRY_MS);
}
