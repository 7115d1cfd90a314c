export { AboutDialog } from './AboutDialog';
export { buildMenus } from './menus';
export { MenuBar } from './MenuBar';
export { shortcutLabel } from './shortcutLabel';
export { ShortcutsDialog } from './ShortcutsDialog';
