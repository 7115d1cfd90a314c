export interface MenuAction {
  label: string;
  shortcut?: string;
  disabled?: boolean;
  /** Defined only for check items. */
  checked?: boolean;
  run: () => void;
}

export type MenuEntry = 'sep' | { section: string } | MenuAction;

export interface Menu {
  label: string;
  bold?: boolean;
  /** Evaluated each time the menu is drawn, from the store and the page at that moment. */
  items: () => MenuEntry[];
}

export function isAction(entry: MenuEntry): entry is MenuAction {
  return typeof entry === 'object' && 'run' in entry;
}
