import '../../app/storeForTests.testkit';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../app/store';
import { uninstallJournal } from '../journalSeam';
import { fakeStorage } from '../testStorage.testkit';
import type { Project } from '../types';
import { installProjectJournal } from './index';
import { project } from './fixtures.testkit';

beforeEach(() => {
  vi.useFakeTimers();
  installProjectJournal();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  uninstallJournal();
});

describe('the journal in the save pipeline', () => {
  it('logs what changed and writes CONTEXTO.md after every save, with the saved record', async () => {
    const disk = fakeStorage();
    const store = createAppStore();
    store.setState({ settings: { ...store.getState().settings, projectsDir: '/p' }, user: { email: 'a@b.c', name: 'Ana', method: 'password' } });
    disk.disk.set('p_1', project({ id: 'p_1', labels: [] }));
    await store.getState().openProject('p_1');
    expect(disk.spies.writeContext).toHaveBeenCalledTimes(1);

    const addLabel = (name: string) => (p: Project) => ({ ...p, labels: [...p.labels, { id: `l_${name}`, name, color: '#fff', description: '' }] });
    store.getState().updateProject(addLabel('Viva'));
    await vi.advanceTimersByTimeAsync(1200);
    store.getState().updateProject((p) => ({ ...p, context: { notes: 'Las mitosis cuentan', journal: p.context?.journal ?? [] } }));
    await store.getState().saveNow();
    await vi.advanceTimersByTimeAsync(0);

    const saved = disk.disk.get('p_1') as Project;
    expect(saved.context!.journal.map((e) => [e.text, e.by])).toEqual([['Nueva etiqueta «Viva»', 'Ana']]);
    const calls = disk.spies.writeContext.mock.calls;
    expect(calls).toHaveLength(3);
    const [root, id, text] = calls[2];
    expect([root, id]).toEqual(['/p', 'p_1']);
    expect(text).toContain('## Notas del equipo\n\nLas mitosis cuentan\n');
    expect(text).toContain('| Viva | — | 0 |');
    expect(text).toMatch(/- \d\d\/\d\d\/\d{4}, \d\d:\d\d · Ana · Nueva etiqueta «Viva»\n/);
  });
});
