import { afterEach, describe, expect, it, vi } from 'vitest';
import { openExternalUrl } from './openExternal';

afterEach(() => vi.restoreAllMocks());

describe('openExternalUrl', () => {
  it('opens a new tab without an opener in the browser build', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternalUrl('https://aistudio.google.com/app/apikey');
    expect(open).toHaveBeenCalledWith('https://aistudio.google.com/app/apikey', '_blank', 'noopener,noreferrer');
  });
});
