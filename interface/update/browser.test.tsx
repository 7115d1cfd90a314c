import '../app/storeForTests.testkit';
import { act, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { checkForUpdatesNow, runUpdateCheck } from './updateCheck';
import { UpdateHost } from './UpdateHost';

const invoke = vi.hoisted(() => vi.fn());
vi.mock('../ground/channel', () => ({ IS_DESKTOP: false, TRANSPORT: 'browser', invoke, listen: () => () => {} }));

describe('outside the desktop shell', () => {
  it('checks nothing and shows no dialog', async () => {
    vi.useFakeTimers();
    try {
      expect(await runUpdateCheck()).toEqual({ kind: 'unsupported' });
      render(<UpdateHost />);
      await act(() => checkForUpdatesNow());
      await act(() => vi.advanceTimersByTimeAsync(10_000));
      expect(document.querySelector('[role="dialog"]')).toBeNull();
      expect(invoke).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });
});
