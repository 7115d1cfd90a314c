import '../app/storeForTests.testkit';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AppState, ScreenAction, ScreenActionId } from '../ground/store';
import { testProject } from '../projects/testProject.testkit';
import { buildMenus, globalKeyCommand, type MenuHandlers } from './menus';
import { shortcutLabel } from './shortcutLabel';
import { isAction, type MenuAction } from './types';

const user = { email: 'ana@lab.org', name: 'Ana Pérez', method: 'password' as const };
const handlers: MenuHandlers = { openShortcuts: vi.fn(), openAbout: vi.fn(), toggleMenu: vi.fn() };

function analysis(id: string, statuses: string[]) {
  return { id, name: id, createdAt: 0, status: 'done', images: statuses.map((status, i) => ({ id: `${id}${i}`, status, detections: [] })) };
}

function fakeState(over: Partial<Record<keyof AppState, unknown>> = {}): AppState {
  return {
    user,
    view: { kind: 'projects' },
    project: null,
    summaries: [],
    settings: { theme: 'dark', sidebarCollapsed: false },
    go: vi.fn(),
    setSettings: vi.fn(),
    saveNow: vi.fn(async () => {}),
    logout: vi.fn(async () => {}),
    openProject: vi.fn(async () => {}),
    importProject: vi.fn(async () => {}),
    exportProject: vi.fn(async () => {}),
    ...over,
  } as unknown as AppState;
}

function item(state: AppState, label: string, { desktop = true, mac = false } = {}): MenuAction {
  for (const menu of buildMenus(handlers, () => state, desktop, mac)) {
    const found = menu.items().find((e): e is MenuAction => isAction(e) && e.label === label);
    if (found) return found;
  }
  throw new Error(`no item ${label}`);
}

const inProject = { project: testProject(), view: { kind: 'project', tab: 'training' } };

afterEach(() => {
  document.body.innerHTML = '';
});

describe('shortcutLabel', () => {
  it.each([
    { name: 'mod on Mac', key: 'S', mods: { mod: true }, mac: true, text: '⌘S' },
    { name: 'shift and mod on Mac', key: 'Z', mods: { mod: true, shift: true }, mac: true, text: '⇧⌘Z' },
    { name: 'mod elsewhere', key: ',', mods: { mod: true }, mac: false, text: 'Ctrl+,' },
    { name: 'shift and mod elsewhere', key: 'Z', mods: { mod: true, shift: true }, mac: false, text: 'Ctrl+Shift+Z' },
    { name: 'a plain key', key: '−', mods: {}, mac: false, text: '−' },
  ])('$name', ({ key, mods, mac, text }) => {
    expect(shortcutLabel(key, mods, mac)).toBe(text);
  });

  it.each([
    { mac: true, text: '⇧⌘Z' },
    { mac: false, text: 'Ctrl+Shift+Z' },
  ])('the menu writes redo as $text (mac: $mac)', ({ mac, text }) => {
    expect(item(fakeState(), 'Rehacer', { mac }).shortcut).toBe(text);
  });
});

describe('enabled items per state', () => {
  const finished = (n: number) => ({
    ...inProject,
    project: testProject({ analyses: [analysis('a', ['done']), analysis('b', [n >= 2 ? 'done' : 'pending']), analysis('c', ['error'])] }),
  });
  it.each([
    { name: 'settings need a user', label: 'Configuración…', over: { user: null }, enabled: false },
    { name: 'settings from the projects list', label: 'Configuración…', over: {}, enabled: true },
    { name: 'settings while on the settings', label: 'Configuración…', over: { view: { kind: 'settings' } }, enabled: false },
    { name: 'sign out needs a user', label: 'Cerrar sesión', over: { user: null }, enabled: false },
    { name: 'new project with a user', label: 'Nuevo proyecto…', over: {}, enabled: true },
    { name: 'export needs a project', label: 'Exportar proyecto…', over: {}, enabled: false },
    { name: 'export with a project', label: 'Exportar proyecto…', over: inProject, enabled: true },
    { name: 'import outside the desktop', label: 'Importar proyecto…', over: {}, desktop: false, enabled: false },
    { name: 'save needs a project', label: 'Guardar', over: {}, enabled: false },
    { name: 'back to projects on the list', label: 'Volver a Proyectos', over: {}, enabled: false },
    { name: 'back to projects from a project', label: 'Volver a Proyectos', over: inProject, enabled: true },
    { name: 'a tab needs a project', label: 'Prompt', over: {}, enabled: false },
    { name: 'a tab in a project', label: 'Prompt', over: inProject, enabled: true },
    { name: 'sidebar in the settings', label: 'Contraer barra lateral', over: { view: { kind: 'settings' } }, enabled: false },
    { name: 'results without a finished analysis', label: 'Ver resultados', over: inProject, enabled: false },
    { name: 'results with one finished analysis', label: 'Ver resultados', over: finished(1), enabled: true },
    { name: 'comparison with one finished analysis', label: 'Comparar análisis', over: finished(1), enabled: false },
    { name: 'comparison with two finished analyses', label: 'Comparar análisis', over: finished(2), enabled: true },
    { name: 'update check without a checker', label: 'Buscar actualizaciones…', over: {}, enabled: false },
    { name: 'undo with no screen button', label: 'Deshacer', over: inProject, enabled: false },
  ])('$name', ({ label, over, desktop = true, enabled }) => {
    expect(item(fakeState(over), label, { desktop }).disabled).toBe(!enabled);
  });
});

describe('items acting on the store', () => {
  it('goes to the settings from a project, remembering where it came from', () => {
    const state = fakeState(inProject);
    item(state, 'Configuración…').run();
    expect(state.go).toHaveBeenCalledWith({ kind: 'settings', from: 'project' });
  });

  it('ticks exactly the theme in use and sets the chosen one', () => {
    const state = fakeState({ settings: { theme: 'light' } });
    expect(['Oscuro', 'Claro', 'Según el sistema'].map((l) => item(state, l).checked)).toEqual([false, true, false]);
    item(state, 'Oscuro').run();
    expect(state.setSettings).toHaveBeenCalledWith({ theme: 'dark' });
  });

  it('lists the five newest other projects under "Recientes"', () => {
    const summaries = [1, 7, 3, 9, 5, 8, 2].map((n) => ({ id: n === 9 ? testProject().id : `p${n}`, name: `P${n}`, updatedAt: n }));
    const state = fakeState({ ...inProject, summaries });
    const file = buildMenus(handlers, () => state, true)[1].items();
    const at = file.findIndex((e) => typeof e === 'object' && 'section' in e && e.section === 'Recientes');
    expect(file.slice(at + 1, at + 6).map((e) => (isAction(e) ? e.label : e))).toEqual(['P8', 'P7', 'P5', 'P3', 'P2']);
    (file[at + 1] as MenuAction).run();
    expect(state.openProject).toHaveBeenCalledWith('p8');
  });

  it('shows no "Recientes" without another project', () => {
    const state = fakeState({ ...inProject, summaries: [{ id: testProject().id, name: 'x', updatedAt: 1 }] });
    const file = buildMenus(handlers, () => state, true)[1].items();
    expect(file.some((e) => typeof e === 'object' && 'section' in e)).toBe(false);
  });
});

describe('items that act on what the screen on display offers', () => {
  const owner = {};
  const offer = (over: Partial<ScreenAction> = {}): ScreenAction => ({ label: 'Deshacer (Ctrl Z)', enabled: true, run: vi.fn(), ...over });
  const offering = (actions: Partial<Record<ScreenActionId, ScreenAction>>) =>
    fakeState({ ...inProject, screenActions: Object.fromEntries(Object.entries(actions).map(([id, a]) => [id, [{ ...a, owner }]])) });

  it.each([
    { name: 'an enabled action', actions: { 'edit.undo': offer() }, dialog: false, enabled: true },
    { name: 'a disabled action', actions: { 'edit.undo': offer({ enabled: false }) }, dialog: false, enabled: false },
    { name: 'an action under a modal dialog', actions: { 'edit.undo': offer() }, dialog: true, enabled: false },
    { name: 'no screen offering it', actions: {}, dialog: false, enabled: false },
    { name: 'only another action offered', actions: { 'edit.redo': offer() }, dialog: false, enabled: false },
  ])('"Deshacer" with $name', ({ actions, dialog, enabled }) => {
    if (dialog) document.body.innerHTML = '<div role="dialog" aria-modal="true"></div>';
    expect(item(offering(actions), 'Deshacer').disabled).toBe(!enabled);
  });

  it('runs the offered action and ticks from its state', () => {
    const copy = offer({ label: 'Copiar la marca' });
    const state = offering({ 'edit.copy': copy, 'image.hemocytometer': offer({ checked: true }), 'image.reference': offer({ checked: false }) });
    item(state, 'Copiar marcas').run();
    expect(copy.run).toHaveBeenCalledOnce();
    expect(item(state, 'Cámara de Neubauer').checked).toBe(true);
    expect(item(state, 'Conteo de referencia').checked).toBe(false);
  });

  it('shows the full-screen item ticked while the canvas is in full screen, and leaves it', () => {
    const full = offer({ label: 'Salir de pantalla completa (F o Esc)', checked: true });
    const entry = item(offering({ 'view.fullscreen': full }), 'Pantalla completa de la imagen');
    expect(entry).toMatchObject({ disabled: false, checked: true, shortcut: 'F' });
    entry.run();
    expect(full.run).toHaveBeenCalled();
  });

  it('enables "Analizar lote…" only where a batch run is offered', () => {
    const documents = { ...inProject, view: { kind: 'project', tab: 'documents' } };
    expect(item(fakeState(documents), 'Analizar lote…').disabled).toBe(true);
    expect(item(offering({ 'analysis.batch': offer({ label: 'Analizar 4' }) }), 'Analizar lote…').disabled).toBe(false);
  });

  it('enables pasting while the screen can paste', () => {
    expect(item(fakeState(inProject), 'Pegar marcas').disabled).toBe(true);
    expect(item(offering({ 'edit.paste': offer() }), 'Pegar marcas').disabled).toBe(false);
  });

  it.each([
    { label: 'Nuevo proyecto…', view: { kind: 'project', tab: 'prompt' }, to: { kind: 'projects' }, id: 'projects.new' },
    { label: 'Abrir proyecto…', view: { kind: 'settings' }, to: { kind: 'projects' }, id: 'projects.search' },
    { label: 'Nuevo análisis', view: { kind: 'project', tab: 'results' }, to: { kind: 'project', tab: 'analysis' }, id: 'analysis.new' },
    { label: 'Comparar análisis', view: { kind: 'project', tab: 'prompt' }, to: { kind: 'project', tab: 'results' }, id: 'analysis.compare' },
  ])('"$label" goes to the screen that offers $id and asks it to run it', ({ label, view, to, id }) => {
    const finished = [analysis('a', ['done']), analysis('b', ['done'])];
    const state = fakeState({ ...inProject, view, project: testProject({ analyses: finished }), requestAction: vi.fn() });
    item(state, label).run();
    expect(state.go).toHaveBeenCalledWith(to);
    expect(state.requestAction).toHaveBeenCalledWith(id);
  });
});

describe('global keys', () => {
  const press = (key: string, over: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean }> = {}) => ({
    key,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    ...over,
  });
  it.each([
    { name: 'Ctrl ,', e: press(',', { ctrlKey: true }), text: false, command: 'app.settings' },
    { name: 'Cmd , in a text field', e: press(',', { metaKey: true }), text: true, command: 'app.settings' },
    { name: 'Ctrl /', e: press('/', { ctrlKey: true }), text: false, command: 'help.shortcuts' },
    { name: 'Ctrl / in a text field', e: press('/', { ctrlKey: true }), text: true, command: null },
    { name: 'F10', e: press('F10'), text: false, command: 'menu.toggle' },
    { name: 'a plain comma', e: press(','), text: false, command: null },
    { name: 'Ctrl Alt ,', e: press(',', { ctrlKey: true, altKey: true }), text: false, command: null },
    { name: 'Ctrl S, answered by the project shell', e: press('s', { ctrlKey: true }), text: false, command: null },
    { name: 'Ctrl 3', e: press('3', { ctrlKey: true }), text: false, command: 'go.analysis' },
    { name: 'Ctrl 3 in a text field', e: press('3', { ctrlKey: true }), text: true, command: null },
    { name: 'Cmd N', e: press('N', { metaKey: true }), text: false, command: 'file.new' },
    { name: 'Ctrl N in a text field', e: press('n', { ctrlKey: true }), text: true, command: 'file.new' },
    { name: 'Ctrl B', e: press('b', { ctrlKey: true }), text: false, command: 'view.sidebar' },
    { name: 'Ctrl B in a text field', e: press('b', { ctrlKey: true }), text: true, command: null },
    // The single keys of the screens' published actions.
    { name: 'B alone', e: press('B'), text: false, command: 'image.display' },
    { name: 'B in a text field', e: press('b'), text: true, command: null },
    { name: 'Alt B', e: press('b', { altKey: true }), text: false, command: null },
    { name: 'P', e: press('p'), text: false, command: 'image.quickCount' },
    { name: 'N alone', e: press('n'), text: false, command: 'image.hemocytometer' },
    { name: 'M', e: press('m'), text: false, command: 'image.reference' },
    { name: 'F', e: press('f'), text: false, command: 'view.fullscreen' },
    { name: '0 alone', e: press('0'), text: false, command: 'view.fit' },
    { name: '=', e: press('='), text: false, command: 'view.zoomIn' },
    { name: '-', e: press('-'), text: false, command: 'view.zoomOut' },
    { name: 'Backspace', e: press('Backspace'), text: false, command: 'edit.delete' },
    { name: 'Delete in a text field', e: press('Delete'), text: true, command: null },
  ])('$name', ({ e, text, command }) => {
    expect(globalKeyCommand(e, text)?.name ?? null).toBe(command);
  });
});
