export { AboutDialog } from './AboutDialog';
export { buildMenus } from './menus';
export { MenuBar } from './MenuBar';
export { clickButtonByText, findVisibleButtonByTitle, hasPasteTarget, sendShortcutKey } from './pageButtons';
export { shortcutLabel } from './shortcutLabel';
export { ShortcutsDialog } from './ShortcutsDialog';
