// What the label popover shows and what Enter does, as plain functions of the labels,
// the typed name and the active label.

export interface PopoverLabel {
  id: string;
  name: string;
  color: string;
}

export interface PopoverChip {
  label: PopoverLabel;
  /** The label's 1-based position: its key. */
  key: number;
}

export const POPOVER_KEYS = 9;

const norm = (s: string) => s.trim().toLowerCase();

function matches(labels: readonly PopoverLabel[], typed: string) {
  const t = norm(typed);
  const partial = labels.filter((l) => norm(l.name).includes(t));
  const exact = labels.find((l) => norm(l.name) === t) ?? null;
  return { partial, exact };
}

/** The chips to show and the one highlighted. */
export function popoverChips(
  labels: readonly PopoverLabel[],
  typed: string,
  activeId: string | null,
): { chips: PopoverChip[]; highlightedId: string | null } {
  const withKeys = labels.map((label, i) => ({ label, key: i + 1 }));
  if (norm(typed) === '') {
    return { chips: withKeys.slice(0, POPOVER_KEYS), highlightedId: activeId };
  }
  const { partial, exact } = matches(labels, typed);
  const chips = withKeys.filter((c) => partial.includes(c.label));
  return { chips, highlightedId: exact?.id ?? partial[0]?.id ?? null };
}

export type EnterAction = { kind: 'pick'; id: string } | { kind: 'create'; name: string } | { kind: 'focusName' };

export function popoverEnter(labels: readonly PopoverLabel[], typed: string, activeId: string | null): EnterAction {
  const name = typed.trim();
  if (name === '') {
    return activeId && labels.some((l) => l.id === activeId) ? { kind: 'pick', id: activeId } : { kind: 'focusName' };
  }
  const { partial, exact } = matches(labels, name);
  if (exact) return { kind: 'pick', id: exact.id };
  if (partial.length === 1) return { kind: 'pick', id: partial[0].id };
  return { kind: 'create', name };
}

export function popoverHint(labels: readonly PopoverLabel[], typed: string): string {
  const name = typed.trim();
  if (name === '') return 'Enter confirma · Esc cancela';
  const { partial, exact } = matches(labels, name);
  return !exact && partial.length !== 1 ? `Enter crea «${name}» · Esc cancela` : 'Enter confirma · Esc cancela';
}
