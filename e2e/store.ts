// Drives the page's store through the handle that test builds of the interface expose.

import type { Page } from '@playwright/test';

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

export async function setState(page: Page, patch: Record<string, unknown>): Promise<void> {
  await page.evaluate((p) => {
    (window as unknown as { __viretaStore: { setState: (p: unknown) => void } }).__viretaStore.setState(p);
  }, patch);
}

export async function getState<T>(page: Page, pick: string): Promise<T> {
  return page.evaluate((key) => {
    const state = (window as unknown as { __viretaStore: { getState: () => Record<string, unknown> } }).__viretaStore.getState();
    return JSON.parse(JSON.stringify(state[key] ?? null));
  }, pick) as Promise<T>;
}

/** A small open project for the project shell. */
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

/** Opens the project shell on a tab, with the project's save pipeline counted instead of run. */
export async function openProjectShell(page: Page, tab = 'training'): Promise<void> {
  await page.evaluate(
    ({ project, tab }) => {
      const w = window as unknown as { __viretaStore: { setState: (p: unknown) => void }; __saves: number };
      w.__saves = 0;
      w.__viretaStore.setState({
        project,
        view: { kind: 'project', tab },
        saveNow: async () => {
          w.__saves += 1;
        },
      });
    },
    { project: PROJECT, tab },
  );
}

export async function saveCount(page: Page): Promise<number> {
  return page.evaluate(() => (window as unknown as { __saves: number }).__saves);
}
