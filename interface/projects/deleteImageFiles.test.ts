import '../app/storeForTests.testkit';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../ground/store';
import { installImageCache } from '../images/imageCache';
import { deleteImageFiles } from './deleteImageFiles';
import { storageApi } from './storageApi';

afterEach(() => {
  vi.restoreAllMocks();
  installImageCache({ setRoot: () => undefined, evict: () => undefined });
});

describe('deleteImageFiles', () => {
  it('evicts and deletes each image in order, going on after a failure', async () => {
    const log: string[] = [];
    installImageCache({ setRoot: () => undefined, evict: (p, i) => log.push(`evict ${p}/${i}`) });
    vi.spyOn(storageApi, 'deleteImage').mockImplementation(async (root, p, i) => {
      log.push(`delete ${root} ${p}/${i}`);
      if (i === 'img_a') throw 'archivo bloqueado';
    });
    useAppStore.setState({ settings: { ...useAppStore.getState().settings, projectsDir: '/datos' } });
    await expect(deleteImageFiles('p_1', ['img_a', 'img_b'])).resolves.toBeUndefined();
    expect(log).toEqual(['evict p_1/img_a', 'delete /datos p_1/img_a', 'evict p_1/img_b', 'delete /datos p_1/img_b']);
  });
});
