import { afterEach, describe, expect, it, vi } from 'vitest';
import { installImageCache } from '../../images/imageCache';
import { storageApi } from '../../projects/storageApi';
import { isTextEntryTarget } from '../keys';
import { deleteImageFiles, openExternalUrl } from './helpers';
import { useAppStore } from './index';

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

describe('openExternalUrl', () => {
  it('opens a new tab without an opener in the browser build', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternalUrl('https://aistudio.google.com/app/apikey');
    expect(open).toHaveBeenCalledWith('https://aistudio.google.com/app/apikey', '_blank', 'noopener,noreferrer');
  });
});

describe('isTextEntryTarget', () => {
  const el = (html: string) => {
    const host = document.createElement('div');
    host.innerHTML = html;
    return host.firstElementChild;
  };
  it.each([
    { name: 'input', target: el('<input>'), out: true },
    { name: 'number field', target: el('<input type="number">'), out: true },
    { name: 'checkbox', target: el('<input type="checkbox">'), out: false },
    { name: 'radio button', target: el('<input type="radio">'), out: false },
    { name: 'textarea', target: el('<textarea></textarea>'), out: true },
    { name: 'select', target: el('<select></select>'), out: true },
    { name: 'editable content', target: el('<div contenteditable="true"></div>'), out: true },
    { name: 'button', target: el('<button></button>'), out: false },
    { name: 'window', target: window, out: false },
    { name: 'nothing', target: null, out: false },
  ])('$name', ({ target, out }) => expect(isTextEntryTarget(target)).toBe(out));
});
