import { afterEach, describe, expect, it, vi } from 'vitest';
import { failureText } from '../ground/errors';
import { installProjectJournal } from './journal';
import { uninstallJournal } from './journalSeam';
import { storageApi } from './storageApi';
import { changeStoredProject, STORED_BUSY_ATTEMPTS, STORED_WRITE_ATTEMPTS } from './storedProject';
import { testProject } from './testProject.testkit';
import { fakeStorage } from './testStorage.testkit';
import type { Project } from './types';

afterEach(() => {
  vi.restoreAllMocks();
  uninstallJournal();
});

const image = (id: string) => ({ id, name: `${id}.png`, width: 1, height: 1, marks: [], addedAt: 0 });
const withImage = (id: string) => (p: Project) => ({ ...p, trainingImages: [...p.trainingImages, image(id)] });
const ids = (p: unknown) => (p as Project).trainingImages.map((i) => i.id);

function setup(updatedAt = 1000) {
  const disk = fakeStorage();
  disk.disk.set('p_1', testProject({ id: 'p_1', updatedAt }));
  const change = (fn: (p: Project) => Project) => changeStoredProject(storageApi, '/p', 'p_1', fn, 'Ana');
  return { disk, change };
}

describe('changeStoredProject', () => {
  it('writes the change as a new version made on the one read, so a writer holding that one is refused after it', async () => {
    installProjectJournal();
    const { disk, change } = setup();
    const written = await change(withImage('img_1'));
    expect(ids(disk.disk.get('p_1'))).toEqual(['img_1']);
    expect(written.updatedAt).toBeGreaterThan(1000);
    expect(disk.spies.writeProject).toHaveBeenCalledWith('/p', 'p_1', written, 1000);
    // As a save of the open project would log it.
    expect(written.context?.journal).toEqual([
      expect.objectContaining({ by: 'Ana', at: written.updatedAt, key: expect.stringMatching(/trainImages/) }),
    ]);
    await expect(storageApi.writeProject('/p', 'p_1', testProject({ id: 'p_1' }), 1000)).rejects.toMatch(/^CONFLICT/);
  });

  it('a version stamped in the future still gets a newer one', async () => {
    const ahead = Date.now() + 60_000;
    const { change } = setup(ahead);
    expect((await change(withImage('img_1'))).updatedAt).toBe(ahead + 1);
  });

  it('when another writer saves between the read and the write, the change is applied again to what it left', async () => {
    const { disk, change } = setup();
    const read = disk.spies.readProject.getMockImplementation()!;
    disk.spies.readProject.mockImplementationOnce(async (...args) => {
      const stored = await read(...args);
      disk.disk.set('p_1', withImage('img_other')(testProject({ id: 'p_1', updatedAt: 2000 })));
      return stored;
    });
    await change(withImage('img_1'));
    expect(ids(disk.disk.get('p_1'))).toEqual(['img_other', 'img_1']);
    expect(disk.spies.readProject).toHaveBeenCalledTimes(2);
  });

  it('while another writer holds the folder, the write is tried again and lands on what that writer left', async () => {
    const { disk, change } = setup();
    const write = disk.spies.writeProject.getMockImplementation()!;
    disk.spies.writeProject
      .mockImplementationOnce(async () => {
        // The holder saves its own version before it lets go.
        disk.disk.set('p_1', withImage('img_other')(testProject({ id: 'p_1', updatedAt: 2000 })));
        throw 'BUSY: otra pestaña, ventana o programa lleva más de 5 segundos guardando este proyecto';
      })
      .mockRejectedValueOnce('BUSY: otra pestaña, ventana o programa lleva más de 5 segundos guardando este proyecto')
      .mockImplementation(write);
    await change(withImage('img_1'));
    expect(ids(disk.disk.get('p_1'))).toEqual(['img_other', 'img_1']);
    expect(disk.spies.writeProject).toHaveBeenCalledTimes(3);
  });

  it.each([
    {
      name: 'busy on every attempt',
      fail: (disk: ReturnType<typeof fakeStorage>) =>
        disk.spies.writeProject.mockRejectedValue('BUSY: otra pestaña, ventana o programa lleva más de 5 segundos guardando este proyecto'),
      attempts: STORED_BUSY_ATTEMPTS,
      text: 'otra pestaña, ventana o programa lleva más de 5 segundos guardando este proyecto',
    },
    {
      name: 'refused on every attempt',
      fail: (disk: ReturnType<typeof fakeStorage>) => disk.spies.writeProject.mockRejectedValue('CONFLICT: otra versión'),
      attempts: STORED_WRITE_ATTEMPTS,
      text: 'otra versión',
    },
    {
      name: 'another failure',
      fail: (disk: ReturnType<typeof fakeStorage>) => disk.spies.writeProject.mockRejectedValue('DISK_FULL: No space left on device'),
      attempts: 1,
      text: 'No hay espacio en el disco (No space left on device)',
    },
  ])('$name: rejects after $attempts attempt(s), the record on disk untouched', async ({ fail, attempts, text }) => {
    const { disk, change } = setup();
    fail(disk);
    const failure = await change(withImage('img_1')).catch((e: unknown) => e);
    expect(failureText(failure)).toBe(text);
    expect(disk.spies.writeProject).toHaveBeenCalledTimes(attempts);
    expect(ids(disk.disk.get('p_1'))).toEqual([]);
  });

  it('a change that changes nothing writes nothing', async () => {
    const { disk, change } = setup();
    expect(await change((p) => p)).toMatchObject({ id: 'p_1', updatedAt: 1000 });
    expect(disk.spies.writeProject).not.toHaveBeenCalled();
  });
});
