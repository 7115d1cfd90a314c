// Every action of the menu bar as data, read from one list. Items bound to a screen's
// button are enabled, ticked and run from that button at the moment the menu is drawn.

import { DELETE_KEY_LABEL, IS_MAC } from '../ground/keys';
import type { AppState, ProjectTab } from '../ground/store';
import type { ThemeSetting } from '../settings/appSettings';
import { clickButtonByText, findVisibleButtonByText, findVisibleButtonByTitle, hasPasteTarget, sendShortcutKey } from './pageButtons';
import { shortcutLabel, type KeyMods } from './shortcutLabel';

export interface MenuContext {
  state: AppState;
  isDesktop: boolean;
  mac?: boolean;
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
  /** Only for the keys the bar answers itself; the screens answer the others. */
  keyTest?: (e: KeyPress, inTextEntry: boolean) => boolean;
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
  state.go(state.view.kind === 'project' ? { kind: 'settings', from: 'project' } : { kind: 'settings' });
}

function goProjects({ state }: MenuContext): void {
  if (state.view.kind !== 'projects') state.go({ kind: 'projects' });
}

function goTab(ctx: MenuContext, tab: ProjectTab): void {
  ctx.state.go({ kind: 'project', tab });
}

function bound(name: string, label: string, prefixes: string[], keys?: MenuCommand['keys'], checkable = false): MenuCommand {
  const find = () => findVisibleButtonByTitle(...prefixes);
  return {
    name,
    label,
    keys,
    enabled: () => {
      const button = find();
      return !!button && !button.disabled;
    },
    checked: checkable ? () => find()?.getAttribute('aria-pressed') === 'true' : undefined,
    perform: () => find()?.click(),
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

const analyzeButton = () => findVisibleButtonByText((t) => t.startsWith('Analizar'));
const fullscreenExit = () => findVisibleButtonByTitle('Salir de pantalla completa');
const fullscreen = bound('view.fullscreen', 'Pantalla completa de la imagen', ['Pantalla completa'], { key: 'F' }, true);

export const COMMANDS: readonly MenuCommand[] = [
  { name: 'app.about', label: 'Acerca de Vireta', enabled: always, perform: (ctx) => ctx.openAbout() },
  {
    name: 'app.settings',
    label: 'Configuración…',
    keys: { key: ',', mod: true },
    keyTest: (e) => withMod(e, ','),
    // In the settings already, going there again would forget the project to return to.
    enabled: (ctx) => signedIn(ctx) && !onView(ctx, 'settings'),
    perform: goSettings,
  },
  { name: 'app.logout', label: 'Cerrar sesión', enabled: signedIn, perform: ({ state }) => void state.logout() },
  {
    name: 'file.new',
    label: 'Nuevo proyecto…',
    keys: { key: 'N', mod: true },
    enabled: signedIn,
    perform: (ctx) => {
      goProjects(ctx);
      setTimeout(() => sendShortcutKey('n', { mod: true }), 30);
    },
  },
  {
    name: 'file.open',
    label: 'Abrir proyecto…',
    enabled: signedIn,
    perform: (ctx) => {
      goProjects(ctx);
      setTimeout(() => document.getElementById('project-search')?.focus(), 30);
    },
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
  bound('edit.undo', 'Deshacer', ['Deshacer ('], { key: 'Z', mod: true }),
  bound('edit.redo', 'Rehacer', ['Rehacer ('], { key: 'Z', mod: true, shift: true }),
  bound('edit.copy', 'Copiar marcas', ['Copiar la marca', 'Copiar la detección'], { key: 'C', mod: true }),
  {
    name: 'edit.paste',
    label: 'Pegar marcas',
    keys: { key: 'V', mod: true },
    enabled: () => hasPasteTarget(),
    perform: () => sendShortcutKey('v', { mod: true }),
  },
  { ...bound('edit.delete', 'Borrar selección', ['Borrar marca seleccionada', 'Borrar detección']), keyText: DELETE_KEY_LABEL },
  {
    ...fullscreen,
    enabled: (ctx) => !!fullscreenExit() || fullscreen.enabled(ctx),
    checked: (ctx) => !!fullscreenExit() || !!fullscreen.checked?.(ctx),
    perform: (ctx) => {
      const exit = fullscreenExit();
      if (exit) exit.click();
      else fullscreen.perform(ctx);
    },
  },
  bound('view.fit', 'Ajustar imagen a la ventana', ['Ajustar a la ventana'], { key: '0' }),
  bound('view.zoomIn', 'Acercar', ['Acercar ('], { key: '+' }),
  bound('view.zoomOut', 'Alejar', ['Alejar ('], { key: '−' }),
  {
    name: 'view.sidebar',
    label: 'Contraer barra lateral',
    keys: { key: 'B', mod: true },
    enabled: (ctx) => signedIn(ctx) && !onView(ctx, 'settings'),
    checked: ({ state }) => !!state.settings.sidebarCollapsed,
    perform: ({ state }) => state.setSettings({ sidebarCollapsed: !state.settings.sidebarCollapsed }),
  },
  themeCommand('dark', 'Oscuro'),
  themeCommand('light', 'Claro'),
  themeCommand('system', 'Según el sistema'),
  ...MENU_TABS.map(
    ({ tab, label }, i): MenuCommand => ({
      name: `go.${tab}`,
      label,
      keys: { key: String(i + 1), mod: true },
      enabled: (ctx) => signedIn(ctx) && hasProject(ctx),
      checked: ({ state }) => state.view.kind === 'project' && state.view.tab === tab,
      perform: (ctx) => goTab(ctx, tab),
    }),
  ),
  { name: 'go.projects', label: 'Todos los proyectos', enabled: (ctx) => signedIn(ctx) && !onView(ctx, 'projects'), perform: goProjects },
  bound('image.quickCount', 'Contador rápido', ['Contador rápido'], { key: 'P' }, true),
  bound('image.display', 'Ajustes de imagen', ['Brillo, contraste'], { key: 'B' }),
  bound('image.calibration', 'Calibración…', ['Calibración:', 'Sin calibrar:', 'µm por píxel del proyecto']),
  bound('image.hemocytometer', 'Cámara de Neubauer', ['Cámara de Neubauer'], { key: 'N' }, true),
  bound('image.reference', 'Conteo de referencia', ['Conteo de referencia'], { key: 'M' }, true),
  {
    name: 'analysis.new',
    label: 'Nuevo análisis',
    enabled: hasProject,
    perform: (ctx) => {
      goTab(ctx, 'analysis');
      clickButtonByText((t) => t.endsWith('Nuevo análisis'));
    },
  },
  {
    name: 'analysis.batch',
    label: 'Analizar lote…',
    enabled: () => {
      const button = analyzeButton();
      return !!button && !button.disabled;
    },
    perform: () => analyzeButton()?.click(),
  },
  { name: 'analysis.results', label: 'Ver resultados', enabled: (ctx) => finishedAnalyses(ctx) > 0, perform: (ctx) => goTab(ctx, 'results') },
  {
    name: 'analysis.compare',
    label: 'Comparar análisis',
    enabled: (ctx) => finishedAnalyses(ctx) >= 2,
    perform: (ctx) => {
      goTab(ctx, 'results');
      clickButtonByText((t) => t === 'Comparar con otro análisis');
    },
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
