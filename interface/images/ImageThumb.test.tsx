import '../app/storeForTests.testkit';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storageApi } from '../projects/storageApi';
import { IMAGE_CACHE_MAX_ENTRIES, evictImageUrl, getImageUrl, seedThumbnail, setImageCacheRoot, thumbnailUrl } from './imageCache';
import { ImageDropZone } from './ImageDropZone';
import { ImageThumb } from './ImageThumb';

const picker = vi.hoisted(() => ({ pick: vi.fn() }));
vi.mock('./sources', async (original) => ({ ...(await original<typeof import('./sources')>()), pickImageSources: picker.pick }));

let revoked: string[] = [];
let root = 0;

beforeEach(() => {
  setImageCacheRoot(`/r${++root}`);
  revoked = [];
  vi.spyOn(storageApi, 'readImage').mockImplementation(async (_r, p, i) => ({ size: 1, name: `${p}/${i}` }) as unknown as Blob);
  vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => `blob:${(b as unknown as { name: string }).name}`);
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url));
});
afterEach(() => vi.restoreAllMocks());

const shown = () => document.querySelector('img')?.getAttribute('src') ?? null;

describe('ImageThumb', () => {
  it('shows the stored image, follows id changes and releases its pin', async () => {
    const { rerender, unmount } = render(<ImageThumb projectId="p" imageId="a" />);
    await waitFor(() => expect(shown()).toBe('blob:p/a'));
    expect(document.querySelector('img')?.getAttribute('draggable')).toBe('false');
    rerender(<ImageThumb projectId="p" imageId="b" />);
    await waitFor(() => expect(shown()).toBe('blob:p/b'));
    unmount();
    // Unpinned now: enough later loads push both out.
    for (let i = 0; i < IMAGE_CACHE_MAX_ENTRIES; i++) await getImageUrl('p', `x${i}`);
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(revoked).toEqual(expect.arrayContaining(['blob:p/a', 'blob:p/b']));
  });

  it('shows nothing once the read has failed', async () => {
    vi.mocked(storageApi.readImage).mockRejectedValue('No se encontró la imagen: x');
    const { container } = render(<ImageThumb projectId="p" imageId="gone" />);
    // The thumbnail's own read, shared by this request: it settles when the read fails.
    await act(() => expect(getImageUrl('p', 'gone')).rejects.toBe('No se encontró la imagen: x'));
    expect(storageApi.readImage).toHaveBeenCalledTimes(1);
    expect(URL.createObjectURL).not.toHaveBeenCalled();
    expect(shown()).toBeNull();
    // The black square stays, empty.
    expect(container.firstElementChild?.childElementCount).toBe(0);
  });
});

describe("ImageThumb with the import's thumbnail", () => {
  it('shows the thumbnail and reads no file; deleting the image or another folder forgets it', async () => {
    seedThumbnail('p', 'a', { name: 'p/a.thumb' } as unknown as Blob);
    seedThumbnail('p', 'b', { name: 'p/b.thumb' } as unknown as Blob);
    render(<ImageThumb projectId="p" imageId="a" />);
    expect(shown()).toBe('blob:p/a.thumb');
    expect(storageApi.readImage).not.toHaveBeenCalled();
    evictImageUrl('p', 'a');
    expect(revoked).toEqual(['blob:p/a.thumb']);
    expect(thumbnailUrl('p', 'a')).toBeUndefined();
    setImageCacheRoot('/otra');
    expect(thumbnailUrl('p', 'b')).toBeUndefined();
    expect(revoked).toContain('blob:p/b.thumb');
  });
});

describe('ImageDropZone', () => {
  it.each([
    { name: 'passes picked sources on', picked: [{ name: 'a.png', read: async () => new Uint8Array() }], calls: 1 },
    { name: 'ignores an empty pick', picked: [], calls: 0 },
  ])('$name', async ({ picked, calls }) => {
    picker.pick.mockResolvedValue(picked);
    const onSources = vi.fn();
    render(<ImageDropZone onSources={onSources} />);
    fireEvent.click(screen.getByRole('button', { name: /Agregar imágenes/ }));
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(onSources).toHaveBeenCalledTimes(calls);
  });

  it('shows the busy content instead of the texts and stays disabled', () => {
    render(<ImageDropZone onSources={() => undefined} busy="Importando 1 de 3" />);
    const button = screen.getByRole('button');
    expect(button.textContent).toBe('Importando 1 de 3');
    expect(button).toHaveProperty('disabled', true);
  });
});
