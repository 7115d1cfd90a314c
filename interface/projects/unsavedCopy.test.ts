import 'fake-indexeddb/auto';
import { clear, createStore } from 'idb-keyval';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { testProject } from './testProject.testkit';
import { fullLocalStorage } from './unsavedCopy.testkit';
import { allKeptCopies, dropKept, dropOwnCopies, keepCopy, keepUnsaved, keptCopies, keptFor } from './unsavedCopy';
import { CONDITION_MS } from '../ground/conditions.testkit';

// Emptied, not deleted: a deletion waits for the pages' open connections.
beforeEach(() => clear(createStore('vireta-unsaved', 'copies')));
afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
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
    { name: 'the projects folder moved (another disk): they come back, with where they were kept', root: '/otra', base: 100, back: true, aside: 0 },
    { name: 'another projects folder, another version: set aside', root: '/otra', base: 90, back: false, aside: 1 },
  ])('$name, and stay stored until dropped', async ({ root, base, back, aside }) => {
    expect(await keepCopy(root, base, changed)).toBe(true);
    const got = await keptFor('/p', onDisk);
    expect(got.changes?.project.name).toBe(back ? 'Con cambios' : undefined);
    if (back) expect(got.changes?.root).toBe(root);
    expect(got.aside.map((c) => c.root)).toEqual(aside ? [root] : []);
    expect(await keptCopies('/p', 'p_1')).toHaveLength(1);
  });

  it("every project's copies can be listed, wherever they were kept, and a copy kept for a file's owner is no page's own", async () => {
    const page = await otherPage();
    keepUnsaved('/vieja', 100, { ...changed, name: 'Al irse' });
    await keepCopy('/p', 200, testProject({ id: 'p_2', name: 'Otro' }));
    await page.keepCopy('/p', 100, changed, 'archivo');
    const all = await allKeptCopies();
    expect(all.map((c) => [c.project.id, c.root]).sort()).toEqual([
      ['p_1', '/p'],
      ['p_1', '/vieja'],
      ['p_2', '/p'],
    ]);
    await page.dropOwnCopies('p_1');
    expect(await keptCopies('/p', 'p_1')).toHaveLength(2);
  });

  it('a record far over what local storage holds is kept in the database', async () => {
    fullLocalStorage();
    const large = { ...changed, description: 'x'.repeat(6_000_000) };
    expect(keepUnsaved('/p', 100, large)).toBe(false);
    expect(await keepCopy('/p', 100, large)).toBe(true);
    expect((await keptFor('/p', onDisk)).changes?.project.description).toHaveLength(6_000_000);
  });

  // A save wrote the changes while their copy was still being written: the copy is rolled
  // back, whether it was called off before the write began or while it ran.
  it.each(['before', 'while'])('a copy called off %s its write leaves nothing stored', async (when) => {
    const off = new AbortController();
    if (when === 'before') off.abort();
    else {
      // Called off the moment the record has gone into the database's transaction.
      const put = IDBObjectStore.prototype.put;
      vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (this: IDBObjectStore, ...args) {
        const request = put.apply(this, args);
        off.abort();
        return request;
      });
    }
    const kept = keepCopy('/p', 100, { ...changed, description: 'x'.repeat(1_000_000) }, undefined, off.signal);
    expect(await kept).toBe(false);
    expect(await keptCopies('/p', 'p_1')).toEqual([]);
    vi.restoreAllMocks();
    expect(await keepCopy('/p', 100, changed)).toBe(true);
  });

  it('a copy per project: two tabs on two projects both come back', async () => {
    const other = testProject({ id: 'p_2', updatedAt: 200 });
    await keepCopy('/p', 100, changed);
    await (await otherPage()).keepCopy('/p', 200, { ...other, name: 'Otro con cambios' });
    expect((await keptFor('/p', onDisk)).changes?.project.name).toBe('Con cambios');
    expect((await keptFor('/p', other)).changes?.project.name).toBe('Otro con cambios');
  });

  it('two tabs of one project keep both; the later comes back and the earlier stays aside', async () => {
    vi.useFakeTimers({ now: 1000, toFake: ['Date'] });
    await keepCopy('/p', 100, { ...onDisk, name: 'Pestaña 1' });
    // Kept again by the same page: its own earlier copy is replaced, no other.
    await keepCopy('/p', 100, { ...onDisk, name: 'Pestaña 1, más' });
    vi.setSystemTime(2000);
    await (await otherPage()).keepCopy('/p', 100, { ...onDisk, name: 'Pestaña 2' });
    const got = await keptFor('/p', onDisk);
    expect(got.changes?.project.name).toBe('Pestaña 2');
    expect(got.aside.map((c) => c.project.name)).toEqual(['Pestaña 1, más']);
    await dropKept(got.changes!.key);
    expect((await keptCopies('/p', 'p_1')).map((c) => c.key)).toEqual([got.aside[0].key]);
  });

  it("a page's last-moment copy in local storage gives way to its later one in the database, and both go once saved", async () => {
    vi.useFakeTimers({ now: 1000, toFake: ['Date'] });
    expect(keepUnsaved('/p', 100, { ...onDisk, name: 'Al irse' })).toBe(true);
    expect(stored()).toHaveLength(1);
    vi.setSystemTime(2000);
    await keepCopy('/p', 100, { ...onDisk, name: 'Después' });
    expect(stored()).toHaveLength(0);
    expect((await keptCopies('/p', 'p_1')).map((c) => c.project.name)).toEqual(['Después']);
    keepUnsaved('/p', 100, { ...onDisk, name: 'Al irse otra vez' });
    await dropOwnCopies('p_1');
    expect(await keptCopies('/p', 'p_1')).toEqual([]);
  });

  // A refused save keeps its copy in the database; a page of an earlier version kept it
  // once more in local storage when its window closed: one change, offered once.
  it.each([
    { name: 'another version saved since: one aside', onDiskAt: 200, back: null },
    { name: 'made on the version on disk: one comes back, none aside', onDiskAt: 100, back: 'Al cerrar' },
  ])("one page's copies in the database and in local storage are one change: $name", async ({ onDiskAt, back }) => {
    vi.useFakeTimers({ now: 1000, toFake: ['Date'] });
    await keepCopy('/p', 100, { ...onDisk, name: 'Rechazado' });
    vi.setSystemTime(2000);
    expect(keepUnsaved('/p', 100, { ...onDisk, name: 'Al cerrar' })).toBe(true);
    const got = await keptFor('/p', { id: 'p_1', updatedAt: onDiskAt });
    expect(got.changes?.project.name ?? null).toBe(back);
    expect(got.aside.map((c) => c.project.name)).toEqual(back ? [] : ['Al cerrar']);
    // The earlier one is gone from storage, so no later opening offers it either.
    await vi.waitFor(async () => expect((await keptCopies('/p', 'p_1')).map((c) => c.project.name)).toEqual(['Al cerrar']), CONDITION_MS);
    expect(await (await otherPage()).keptCopies('/p', 'p_1')).toHaveLength(1);
  });

  it('the single copy of earlier versions moves under its project, and is removed only after', async () => {
    localStorage.setItem('vireta.unsavedProject', JSON.stringify({ root: '/p', base: 100, project: changed }));
    expect((await keptFor('/p', testProject({ id: 'p_2', updatedAt: 100 }))).changes).toBeNull();
    expect(stored()).toEqual(['vireta.unsavedProject.p_1.anterior']);
    expect((await keptFor('/p', onDisk)).changes?.project.name).toBe('Con cambios');

    // A text that is no copy is left where it is.
    localStorage.setItem('vireta.unsavedProject', '{roto');
    expect((await keptFor('/p', onDisk)).aside).toHaveLength(0);
    expect(localStorage.getItem('vireta.unsavedProject')).toBe('{roto');
  });
});
