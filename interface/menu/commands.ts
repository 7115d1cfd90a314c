// Every action of the menu bar as data, read from one list. What a screen does itself
// (undo, zoom, the quick counter…) is read from the actions the screen on display publishes:
// with no screen offering it, the item is disabled. The single keys of those actions (B, P,
// F, 0…) are answered here too, by the bar's one key listener, never by the screens.

import { DELETE_KEY_LABEL, IS_MAC } from '../ground/keys';
import { screenAction, type AppState, type ProjectTab, type ScreenActionId } from '../ground/store';
import type { ThemeSetting } from '../settings/appSettings';
import { projectShellKey, sidebarKey } from '../ground/windowKeys';
import { shortcutLabel, type KeyMods } from './shortcutLabel';

export interface MenuContext {
  state: AppState;
  isDesktop: boolean;
  mac?: boolean;
  /** A modal dialog is open: the screen under it offers nothing until it closes. */
  modalOpen?: boolean;
  openShortcuts: () => void;
  openAbout: () => void;
  toggleMenu: () => void;
  /** The manual update check; the item stays disabled until one is given. */
  checkForUpdates?: () => void;
}

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey?: boolean;
}

export interface MenuCommand {
  name: string;
  label: string;
  /** The shortcut shown in the menu; a text is shown as it is. */
  keys?: { key: string } & KeyMods;
  keyText?: string;
  /** The keys the bar answers itself: the window-wide ones, and the single keys of the screens' published actions. */
  keyTest?: (e: KeyPress, inTextEntry: boolean) => boolean;
  /** Whether the key acts, when that differs from the menu item's state. */
  keyEnabled?: (ctx: MenuContext, e: KeyPress) => boolean;
  /** A key alone (no Ctrl, Cmd or Alt): taken only when it acts, so the page still sees it otherwise. */
  plainKey?: boolean;
  /** The key acts even over a modal dialog. */
  keyOverModal?: boolean;
  enabled: (ctx: MenuContext) => boolean;
  checked?: (ctx: MenuContext) => boolean;
  perform: (ctx: MenuContext) => void;
}

export const MENU_TABS: readonly { tab: ProjectTab; label: string }[] = [
  { tab: 'training', label: 'Entrenamiento' },
  { tab: 'prompt', label: 'Prompt' },
  { tab: 'analysis', label: 'Análisis' },
  { tab: 'results', label: 'Resultados' },
  { tab: 'documents', label: 'Documentos' },
  { tab: 'context', label: 'Contexto' },
];

const always = () => true;
const signedIn = ({ state }: MenuContext) => !!state.user;
const hasProject = ({ state }: MenuContext) => !!state.project;
const onView = (ctx: MenuContext, kind: string) => ctx.state.view.kind === kind;
const withMod = (e: KeyPress, key: string) => (e.ctrlKey || e.metaKey) && !e.altKey && e.key === key;

function finishedAnalyses({ state }: MenuContext): number {
  return state.project?.analyses.filter((a) => a.images.some((i) => i.status === 'done')).length ?? 0;
}

function goSettings({ state }: MenuContext): void {
  const { view } = state;
  // Asked again on the settings, the way back to the project is kept.
  if (view.kind === 'settings') state.go(view);
  else state.go(view.kind === 'project' ? { kind: 'settings', from: 'project' } : { kind: 'settings' });
}

function goProjects({ state }: MenuContext): void {
  if (state.view.kind !== 'projects') state.go({ kind: 'projects' });
}

function goTab(ctx: MenuContext, tab: ProjectTab): void {
  ctx.state.go({ kind: 'project', tab });
}

/** Goes where a screen offers the action, then has that screen run it. */
function goAndRequest(ctx: MenuContext, go: (ctx: MenuContext) => void, id: ScreenActionId): void {
  go(ctx);
  ctx.state.requestAction(id);
}

// The one guard of the screens' actions, for the menu and their keys alike: under a modal
// dialog the screen behind it offers nothing.
const offered = (ctx: MenuContext, id: ScreenActionId) => (ctx.modalOpen ? undefined : screenAction(ctx.state, id));

const keyName = (key: string) => (key.length === 1 ? key.toLowerCase() : key);

/**
 * An item that does what the screen on display offers under that id. `keyNames` are the
 * single keys that do it too (either case): never typed into a field, never with Ctrl, Cmd
 * or Alt, and only as the screen's own rules for that key allow (`keyAccepts`).
 */
function onScreen(
  name: string,
  label: string,
  id: ScreenActionId,
  keys?: MenuCommand['keys'],
  checkable = false,
  keyNames: readonly string[] = [],
): MenuCommand {
  const names = new Set(keyNames.map(keyName));
  const keyed: Partial<MenuCommand> =
    names.size === 0
      ? {}
      : {
          plainKey: true,
          keyTest: (e, inTextEntry) => !inTextEntry && !e.ctrlKey && !e.metaKey && !e.altKey && names.has(keyName(e.key)),
          keyEnabled: (ctx, e) => {
            const action = offered(ctx, id);
            return !!action?.enabled && (action.keyAccepts?.({ key: e.key, shiftKey: !!e.shiftKey }) ?? true);
          },
        };
  return {
    name,
    label,
    keys,
    ...keyed,
    enabled: (ctx) => !!offered(ctx, id)?.enabled,
    checked: checkable ? (ctx) => !!offered(ctx, id)?.checked : undefined,
    perform: (ctx) => {
      const action = offered(ctx, id);
      if (action?.enabled) action.run();
    },
  };
}

function themeCommand(theme: ThemeSetting, label: string): MenuCommand {
  return {
    name: `view.theme.${theme}`,
    label,
    enabled: always,
    checked: ({ state }) => state.settings.theme === theme,
    perform: ({ state }) => state.setSettings({ theme }),
  };
}

export const COMMANDS: readonly MenuCommand[] = [
  { name: 'app.about', label: 'Acerca de Vireta', enabled: always, perform: (ctx) => ctx.openAbout() },
  {
    name: 'app.settings',
    label: 'Configuración…',
    keys: { key: ',', mod: true },
    keyTest: (e) => withMod(e, ','),
    enabled: (ctx) => signedIn(ctx) && !onView(ctx, 'settings'),
    keyEnabled: signedIn,
    perform: goSettings,
  },
  { name: 'app.logout', label: 'Cerrar sesión', enabled: signedIn, perform: ({ state }) => void state.logout() },
  {
    name: 'file.new',
    label: 'Nuevo proyecto…',
    keys: { key: 'N', mod: true },
    keyTest: (e) => (e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'n',
    enabled: signedIn,
    perform: (ctx) => goAndRequest(ctx, goProjects, 'projects.new'),
  },
  {
    name: 'file.open',
    label: 'Abrir proyecto…',
    enabled: signedIn,
    perform: (ctx) => goAndRequest(ctx, goProjects, 'projects.search'),
  },
  {
    name: 'file.import',
    label: 'Importar proyecto…',
    enabled: (ctx) => signedIn(ctx) && ctx.isDesktop,
    perform: ({ state }) => void state.importProject(),
  },
  {
    name: 'file.export',
    label: 'Exportar proyecto…',
    enabled: (ctx) => hasProject(ctx) && ctx.isDesktop,
    perform: ({ state }) => void (state.project && state.exportProject(state.project.id)),
  },
  { name: 'file.save', label: 'Guardar', keys: { key: 'S', mod: true }, enabled: hasProject, perform: ({ state }) => void state.saveNow() },
  {
    name: 'file.projects',
    label: 'Volver a Proyectos',
    enabled: (ctx) => signedIn(ctx) && !onView(ctx, 'projects'),
    perform: goProjects,
  },
  onScreen('edit.undo', 'Deshacer', 'edit.undo', { key: 'Z', mod: true }),
  onScreen('edit.redo', 'Rehacer', 'edit.redo', { key: 'Z', mod: true, shift: true }),
  onScreen('edit.copy', 'Copiar marcas', 'edit.copy', { key: 'C', mod: true }),
  onScreen('edit.paste', 'Pegar marcas', 'edit.paste', { key: 'V', mod: true }),
  { ...onScreen('edit.delete', 'Borrar selección', 'edit.delete', undefined, false, ['Delete', 'Backspace']), keyText: DELETE_KEY_LABEL },
  onScreen('view.fullscreen', 'Pantalla completa de la imagen', 'view.fullscreen', { key: 'F' }, true, ['f']),
  onScreen('view.fit', 'Ajustar imagen a la ventana', 'view.fit', { key: '0' }, false, ['0']),
  onScreen('view.zoomIn', 'Acercar', 'view.zoomIn', { key: '+' }, false, ['+', '=']),
  onScreen('view.zoomOut', 'Alejar', 'view.zoomOut', { key: '−' }, false, ['-', '−']),
  {
    name: 'view.sidebar',
    label: 'Contraer barra lateral',
    keys: { key: 'B', mod: true },
    keyTest: (e, inTextEntry) => sidebarKey(e, inTextEntry) !== null,
    // Every screen with a user shows the sidebar, the settings too, so its key works there.
    keyEnabled: signedIn,
    keyOverModal: true,
    enabled: (ctx) => signedIn(ctx) && !onView(ctx, 'settings'),
    checked: ({ state }) => !!state.settings.sidebarCollapsed,
    perform: ({ state }) => state.setSettings({ sidebarCollapsed: !state.settings.sidebarCollapsed }),
  },
  themeCommand('dark', 'Oscuro'),
  themeCommand('light', 'Claro'),
  themeCommand('system', 'Según el sistema'),
  ...MENU_TABS.map(({ tab, label }, i): MenuCommand => ({
    name: `go.${tab}`,
    label,
    keys: { key: String(i + 1), mod: true },
    keyTest: (e, inTextEntry) => {
      const action = projectShellKey(e, inTextEntry);
      return action?.kind === 'tab' && action.tab === tab;
    },
    keyOverModal: true,
    enabled: (ctx) => signedIn(ctx) && hasProject(ctx),
    checked: ({ state }) => state.view.kind === 'project' && state.view.tab === tab,
    perform: (ctx) => goTab(ctx, tab),
  })),
  { name: 'go.projects', label: 'Todos los proyectos', enabled: (ctx) => signedIn(ctx) && !onView(ctx, 'projects'), perform: goProjects },
  onScreen('image.quickCount', 'Contador rápido', 'image.quickCount', { key: 'P' }, true, ['p']),
  onScreen('image.display', 'Ajustes de imagen', 'image.display', { key: 'B' }, false, ['b']),
  onScreen('image.calibration', 'Calibración…', 'image.calibration'),
  onScreen('image.hemocytometer', 'Cámara de Neubauer', 'image.hemocytometer', { key: 'N' }, true, ['n']),
  onScreen('image.reference', 'Conteo de referencia', 'image.reference', { key: 'M' }, true, ['m']),
  {
    name: 'analysis.new',
    label: 'Nuevo análisis',
    enabled: hasProject,
    perform: (ctx) => goAndRequest(ctx, (c) => goTab(c, 'analysis'), 'analysis.new'),
  },
  onScreen('analysis.batch', 'Analizar lote…', 'analysis.batch'),
  { name: 'analysis.results', label: 'Ver resultados', enabled: (ctx) => finishedAnalyses(ctx) > 0, perform: (ctx) => goTab(ctx, 'results') },
  {
    name: 'analysis.compare',
    label: 'Comparar análisis',
    enabled: (ctx) => finishedAnalyses(ctx) >= 2,
    perform: (ctx) => goAndRequest(ctx, (c) => goTab(c, 'results'), 'analysis.compare'),
  },
  {
    name: 'help.shortcuts',
    label: 'Atajos de teclado',
    keys: { key: '/', mod: true },
    keyTest: (e, inTextEntry) => withMod(e, '/') && !inTextEntry,
    enabled: always,
    perform: (ctx) => ctx.openShortcuts(),
  },
  {
    name: 'help.donate',
    label: 'Donar…',
    enabled: always,
    perform: () => window.dispatchEvent(new CustomEvent('vireta:donate')),
  },
  {
    name: 'help.updates',
    label: 'Buscar actualizaciones…',
    enabled: (ctx) => ctx.isDesktop && !!ctx.checkForUpdates,
    perform: (ctx) => ctx.checkForUpdates?.(),
  },
  { name: 'menu.toggle', label: 'Menú', keyTest: (e) => e.key === 'F10', enabled: always, perform: (ctx) => ctx.toggleMenu() },
];

const BY_NAME = new Map(COMMANDS.map((c) => [c.name, c]));

export function command(name: string): MenuCommand {
  const found = BY_NAME.get(name);
  if (!found) throw new Error(`unknown menu command ${name}`);
  return found;
}

export function commandShortcut(c: MenuCommand, mac = IS_MAC): string | undefined {
  if (c.keyText) return c.keyText;
  return c.keys && shortcutLabel(c.keys.key, c.keys, mac);
}
