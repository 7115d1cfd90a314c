import '../app/storeForTests.testkit';
import { act, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { channel } from '../ground/channel.testkit';
import { checkForUpdatesNow, runUpdateCheck } from './updateCheck';
import { UpdateHost } from './UpdateHost';

vi.mock('../ground/channel', () => import('../ground/channel.testkit').then((kit) => kit.channelModule('browser')));

describe('outside the desktop shell', () => {
  it('checks nothing and shows no dialog', async () => {
    vi.useFakeTimers();
    try {
      expect(await runUpdateCheck()).toEqual({ kind: 'unsupported' });
      render(<UpdateHost />);
      await act(() => checkForUpdatesNow());
      await act(() => vi.advanceTimersByTimeAsync(10_000));
      expect(document.querySelector('[role="dialog"]')).toBeNull();
      expect(channel.invoke).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });
});
