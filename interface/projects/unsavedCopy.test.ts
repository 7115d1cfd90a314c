import { afterEach, describe, expect, it, vi } from 'vitest';
import { testProject } from './testProject.testkit';
import { dropKept, keepUnsaved, keptFor } from './unsavedCopy';

afterEach(() => {
  localStorage.clear();
  vi.useRealTimers();
});

/** The copies module as another tab loads it: a page of its own. */
async function otherPage(): Promise<typeof import('./unsavedCopy')> {
  vi.resetModules();
  return import('./unsavedCopy');
}

const stored = () => Object.keys(localStorage).filter((k) => k.startsWith('vireta.unsavedProject'));

describe('changes kept for the new address', () => {
  const onDisk = testProject({ id: 'p_1', updatedAt: 100 });
  const changed = { ...onDisk, name: 'Con cambios' };

  it.each([
    { name: 'made on the version on disk: they come back', root: '/p', base: 100, back: true, aside: 0 },
    { name: 'the project saved since: set aside', root: '/p', base: 90, back: false, aside: 1 },
    { name: 'another projects folder: left alone', root: '/otra', base: 100, back: false, aside: 0 },
  ])('$name, and stay stored until dropped', ({ root, base, back, aside }) => {
    expect(keepUnsaved(root, base, changed)).toBe(true);
    const got = keptFor('/p', onDisk);
    expect(got.changes?.project.name).toBe(back ? 'Con cambios' : undefined);
    expect(got.aside).toHaveLength(aside);
    expect(stored()).toHaveLength(1);
  });

  it('a copy per project: two tabs on two projects both come back', async () => {
    const other = testProject({ id: 'p_2', updatedAt: 200 });
    keepUnsaved('/p', 100, changed);
    (await otherPage()).keepUnsaved('/p', 200, { ...other, name: 'Otro con cambios' });
    expect(keptFor('/p', onDisk).changes?.project.name).toBe('Con cambios');
    expect(keptFor('/p', other).changes?.project.name).toBe('Otro con cambios');
  });

  it('two tabs of one project keep both; the later comes back and the earlier stays aside', async () => {
    vi.useFakeTimers({ now: 1000 });
    keepUnsaved('/p', 100, { ...onDisk, name: 'Pestaña 1' });
    // Kept again by the same page: its own earlier copy is replaced, no other.
    keepUnsaved('/p', 100, { ...onDisk, name: 'Pestaña 1, más' });
    vi.setSystemTime(2000);
    (await otherPage()).keepUnsaved('/p', 100, { ...onDisk, name: 'Pestaña 2' });
    const got = keptFor('/p', onDisk);
    expect(got.changes?.project.name).toBe('Pestaña 2');
    expect(got.aside.map((c) => c.project.name)).toEqual(['Pestaña 1, más']);
    dropKept(got.changes!.key);
    expect(stored()).toEqual([got.aside[0].key]);
  });

  it('the single copy of earlier versions moves under its project, and is removed only after', () => {
    localStorage.setItem('vireta.unsavedProject', JSON.stringify({ root: '/p', base: 100, project: changed }));
    expect(keptFor('/p', testProject({ id: 'p_2', updatedAt: 100 })).changes).toBeNull();
    expect(stored()).toEqual(['vireta.unsavedProject.p_1.anterior']);
    expect(keptFor('/p', onDisk).changes?.project.name).toBe('Con cambios');

    // A text that is no copy is left where it is.
    localStorage.setItem('vireta.unsavedProject', '{roto');
    expect(keptFor('/p', onDisk).aside).toHaveLength(0);
    expect(localStorage.getItem('vireta.unsavedProject')).toBe('{roto');
  });
});
