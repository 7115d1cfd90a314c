// The eight menus of the bar, in order. Each is rebuilt from the store whenever it is
// drawn, so enabled and ticked states follow the screen on display.

import { PRODUCT_NAME } from '../ground/kit';
import { IS_MAC, modalDialogOpen } from '../ground/keys';
import type { AppState } from '../ground/store';
import { COMMANDS, command, commandShortcut, MENU_TABS, type KeyPress, type MenuCommand, type MenuContext } from './commands';
import type { Menu, MenuAction, MenuEntry } from './types';

export type MenuHandlers = Omit<MenuContext, 'state' | 'isDesktop' | 'mac' | 'modalOpen'>;

type Layout = (string | 'sep' | { section: string } | 'recents')[];

const MAX_RECENTS = 5;

const LAYOUT: { label: string; bold?: boolean; entries: Layout }[] = [
  { label: PRODUCT_NAME, bold: true, entries: ['app.about', 'sep', 'app.settings', 'sep', 'app.logout'] },
  {
    label: 'Archivo',
    entries: ['file.new', 'file.open', 'recents', 'sep', 'file.import', 'file.export', 'sep', 'file.save', 'sep', 'file.projects'],
  },
  { label: 'Editar', entries: ['edit.undo', 'edit.redo', 'sep', 'edit.copy', 'edit.paste', 'sep', 'edit.delete'] },
  {
    label: 'Ver',
    entries: [
      'view.fullscreen',
      'view.fit',
      'view.zoomIn',
      'view.zoomOut',
      'sep',
      'view.sidebar',
      'sep',
      { section: 'Tema' },
      'view.theme.dark',
      'view.theme.light',
      'view.theme.system',
    ],
  },
  { label: 'Ir', entries: [...MENU_TABS.map(({ tab }) => `go.${tab}`), 'sep', 'go.projects'] },
  {
    label: 'Imagen',
    entries: ['image.quickCount', 'image.display', 'image.calibration', 'sep', 'image.hemocytometer', 'image.reference'],
  },
  { label: 'Análisis', entries: ['analysis.new', 'analysis.batch', 'sep', 'analysis.results', 'analysis.compare'] },
  { label: 'Ayuda', entries: ['help.shortcuts', 'sep', 'help.donate', 'sep', 'help.updates', 'app.about'] },
];

export function commandItem(name: string, ctx: MenuContext): MenuAction {
  const c = command(name);
  return {
    label: c.label,
    shortcut: commandShortcut(c, ctx.mac),
    disabled: !c.enabled(ctx),
    checked: c.checked?.(ctx),
    run: () => c.perform(ctx),
  };
}

/** The five most recently changed projects other than the open one, behind their caption. */
function recentEntries({ state }: MenuContext): MenuEntry[] {
  if (!state.user) return [];
  const recent = state.summaries
    .filter((s) => s.id !== state.project?.id)
    .sort((a, b) => b.updatedAt - a.updatedAt)
    .slice(0, MAX_RECENTS);
  if (recent.length === 0) return [];
  return [{ section: 'Recientes' }, ...recent.map((s) => ({ label: s.name, run: () => void state.openProject(s.id) }))];
}

export function menuContext(handlers: MenuHandlers, state: AppState, isDesktop: boolean, mac = IS_MAC): MenuContext {
  return { ...handlers, state, isDesktop, mac, modalOpen: modalDialogOpen() };
}

export function buildMenus(handlers: MenuHandlers, getState: () => AppState, isDesktop: boolean, mac = IS_MAC): Menu[] {
  return LAYOUT.map(({ label, bold, entries }) => ({
    label,
    bold,
    items: () => {
      const ctx = menuContext(handlers, getState(), isDesktop, mac);
      return entries.flatMap((e): MenuEntry[] => {
        if (e === 'recents') return recentEntries(ctx);
        if (e === 'sep' || typeof e === 'object') return [e];
        return [commandItem(e, ctx)];
      });
    },
  }));
}

/** The command that a key press pressed on the window triggers, if the bar answers it itself. */
export function globalKeyCommand(e: KeyPress, inTextEntry: boolean): MenuCommand | null {
  return COMMANDS.find((c) => c.keyTest?.(e, inTextEntry)) ?? null;
}
