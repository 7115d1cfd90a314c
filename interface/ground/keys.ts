// Platform flags and key labels, computed once at load.

function platformString(): string {
  if (typeof navigator === 'undefined') return '';
  const data = (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData;
  return data?.platform || navigator.platform || '';
}

export function isMacPlatform(platform: string): boolean {
  return /mac/i.test(platform);
}

export const IS_MAC = isMacPlatform(platformString());
export const MOD_KEY_LABEL = IS_MAC ? '⌘' : 'Ctrl';
export const DELETE_KEY_LABEL = IS_MAC ? '⌫' : 'Supr';

/** Inputs that take no typed text: a ticked checkbox keeps the focus, and the keys must still work. */
const KEYLESS_INPUTS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'image', 'file', 'color']);

/** True for elements that take typed text; single-key shortcuts skip them. */
export function isTextEntryTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const el = target as HTMLElement;
  const tag = el.tagName.toLowerCase();
  if (tag === 'input') return !KEYLESS_INPUTS.has((el as HTMLInputElement).type);
  if (tag === 'textarea' || tag === 'select') return true;
  return el.isContentEditable === true || el.getAttribute?.('contenteditable') === 'true';
}

/** A modal dialog is open (this page's or the in-page file dialog): it owns the keyboard. */
export function modalDialogOpen(): boolean {
  return typeof document !== 'undefined' && document.querySelector('[role="dialog"][aria-modal="true"]') !== null;
}
