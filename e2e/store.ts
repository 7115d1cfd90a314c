// Reads the page's store through the handle that test builds of the interface expose,
// and opens projects from disk through the projects screen.

import { expect, type Page } from '@playwright/test';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

export async function waitForStore(page: Page): Promise<void> {
  await page.waitForFunction(() => {
    const store = (window as unknown as { __viretaStore?: { getState: () => { ready: boolean } } }).__viretaStore;
    // The handles are installed before the first render, which may come after the load event.
    if (!store && document.getElementById('root')?.childElementCount) {
      throw new Error('the interface was built without VITE_TEST_HOOKS=1');
    }
    return store?.getState().ready ?? false;
  });
}

export async function getState<T>(page: Page, pick: string): Promise<T> {
  return page.evaluate((key) => {
    const state = (window as unknown as { __viretaStore: { getState: () => Record<string, unknown> } }).__viretaStore.getState();
    return JSON.parse(JSON.stringify(state[key] ?? null));
  }, pick) as Promise<T>;
}

/** A small project for the project shell, as it is stored in its folder. */
export const PROJECT = {
  id: 'p_00000000000000aa',
  name: 'Conteo de linfocitos',
  description: '',
  provider: 'gemini',
  model: 'gemini-3.8-flash',
  createdAt: 0,
  updatedAt: 0,
  labels: [],
  trainingImages: [],
  prompt: { about: '', rules: '', versions: [] },
  analyses: [],
};

export type ProjectTab = 'training' | 'prompt' | 'analysis' | 'results' | 'documents' | 'context';

/** The sidebar's name for each tab. */
export const TAB_NAMES: Record<ProjectTab, RegExp> = {
  training: /Entrenamiento/,
  prompt: /Prompt/,
  analysis: /Análisis/,
  results: /Resultados/,
  documents: /Documentos/,
  context: /Contexto/,
};

/** The run's projects folder, which the page took from the native side at start-up. */
export async function projectsDir(page: Page): Promise<string> {
  return (await getState<{ projectsDir: string }>(page, 'settings')).projectsDir;
}

/**
 * Writes `project` into the projects folder and opens it as a user does (see
 * `openFromProjectsScreen`). Needs a signed-in page; answers the path of the project's
 * file, which every save rewrites.
 */
export async function openProjectShell(
  page: Page,
  tab: ProjectTab = 'training',
  project: { id: string; name: string; [field: string]: unknown } = PROJECT,
): Promise<string> {
  const file = join(await projectsDir(page), project.id, 'project.json');
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, JSON.stringify(project));
  await openFromProjectsScreen(page, project, tab);
  return file;
}

/** Opens a project already in the projects folder from its row on the projects screen, then the tab from the sidebar. */
export async function openFromProjectsScreen(page: Page, project: { id: string; name: string }, tab: ProjectTab = 'training'): Promise<void> {
  // The projects screen reads the folder when the page starts.
  await page.reload();
  await waitForStore(page);
  await openFromProjectsList(page, project, tab);
}

/** Opens a project from its row on the projects screen shown, then the tab from the sidebar. */
export async function openFromProjectsList(page: Page, project: { id: string; name: string }, tab: ProjectTab = 'training'): Promise<void> {
  await page.locator(`tr[data-project="${project.id}"]`).click();
  const nav = page.getByRole('navigation', { name: 'Navegación principal' });
  // The switcher names the open project, in full or, in a collapsed sidebar, in its title.
  const switcher = nav.getByRole('button', { name: 'Cambiar de proyecto' }).filter({ hasText: project.name });
  await expect(switcher.or(nav.getByTitle(`Proyecto: ${project.name}`, { exact: true }))).toBeVisible();
  const item = nav.getByRole('button', { name: TAB_NAMES[tab] });
  if (tab !== 'training') await item.click();
  await expect(item).toHaveAttribute('aria-current', 'page');
}

export function readProjectFile(file: string): Record<string, unknown> {
  return JSON.parse(readFileSync(file, 'utf8')) as Record<string, unknown>;
}
