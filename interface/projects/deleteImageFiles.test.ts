import '../app/storeForTests.testkit';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../ground/store';
import { seedThumbnail, thumbnailUrl } from '../images/imageCache';
import { deleteImageFiles } from './deleteImageFiles';
import { storageApi } from './storageApi';

afterEach(() => vi.restoreAllMocks());

describe('deleteImageFiles', () => {
  it('evicts and deletes each image in order, going on after a failure', async () => {
    const log: string[] = [];
    // The cache's thumbnails show the eviction: revoking an image's address is what it does.
    vi.spyOn(URL, 'createObjectURL')
      .mockImplementationOnce(() => 'blob:p_1/img_a')
      .mockImplementationOnce(() => 'blob:p_1/img_b');
    seedThumbnail('p_1', 'img_a', new Blob());
    seedThumbnail('p_1', 'img_b', new Blob());
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void log.push(`evict ${url.slice('blob:'.length)}`));
    vi.spyOn(storageApi, 'deleteImage').mockImplementation(async (root, p, i) => {
      log.push(`delete ${root} ${p}/${i}`);
      if (i === 'img_a') throw 'archivo bloqueado';
    });
    useAppStore.setState({ settings: { ...useAppStore.getState().settings, projectsDir: '/datos' } });
    await expect(deleteImageFiles('p_1', ['img_a', 'img_b'])).resolves.toBeUndefined();
    expect(log).toEqual(['evict p_1/img_a', 'delete /datos p_1/img_a', 'evict p_1/img_b', 'delete /datos p_1/img_b']);
    expect(thumbnailUrl('p_1', 'img_a')).toBeUndefined();
  });
});
