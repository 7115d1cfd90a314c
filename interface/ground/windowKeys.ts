// The window-wide keys of the project shell and the sidebar.

import { PROJECT_TABS, type ProjectTab } from '../ground/store/types';

export type WindowKeyAction = { kind: 'save' } | { kind: 'tab'; tab: ProjectTab } | { kind: 'sidebar' };

interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

/** The project shell's keys. Saving works inside text fields too; switching tabs does not. */
export function projectShellKey(e: KeyPress, inTextEntry: boolean): WindowKeyAction | null {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
  if (e.key.toLowerCase() === 's') return { kind: 'save' };
  if (inTextEntry) return null;
  const n = /^[1-6]$/.test(e.key) ? Number(e.key) : 0;
  return n ? { kind: 'tab', tab: PROJECT_TABS[n - 1] } : null;
}

export function sidebarKey(e: KeyPress, inTextEntry: boolean): WindowKeyAction | null {
  if (!(e.ctrlKey || e.metaKey) || e.altKey || inTextEntry) return null;
  return e.key.toLowerCase() === 'b' ? { kind: 'sidebar' } : null;
}
