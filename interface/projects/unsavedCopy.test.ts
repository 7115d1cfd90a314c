import { afterEach, describe, expect, it } from 'vitest';
import { testProject } from './testProject.testkit';
import { keepUnsaved, takeUnsaved } from './unsavedCopy';

afterEach(() => localStorage.clear());

describe('changes kept for the new address', () => {
  const onDisk = testProject({ id: 'p_1', updatedAt: 100 });
  const changed = { ...onDisk, name: 'Con cambios' };

  it.each([
    { name: 'made on the version on disk: applied', root: '/p', base: 100, taken: 'changes', left: false },
    { name: 'the project saved since: outdated', root: '/p', base: 90, taken: 'outdated', left: false },
    { name: 'another projects folder: left alone', root: '/otra', base: 100, taken: 'none', left: true },
  ])('$name', ({ root, base, taken, left }) => {
    expect(keepUnsaved(root, base, changed)).toBe(true);
    const got = takeUnsaved('/p', onDisk);
    expect(got.kind).toBe(taken);
    if (got.kind === 'changes') expect(got.project.name).toBe('Con cambios');
    expect(localStorage.getItem('vireta.unsavedProject') !== null).toBe(left);
  });

  it('another project opened leaves them for theirs', () => {
    keepUnsaved('/p', 100, changed);
    expect(takeUnsaved('/p', testProject({ id: 'p_2', updatedAt: 100 })).kind).toBe('none');
    expect(takeUnsaved('/p', onDisk).kind).toBe('changes');
  });
});
