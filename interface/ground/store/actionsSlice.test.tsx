import '../../app/storeForTests.testkit';
import { act, render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useScreenActions, type OfferedActions } from '../useScreenActions';
import { screenAction, useAppStore } from './index';

const initial = useAppStore.getState();

beforeEach(() => {
  useAppStore.setState({ ...initial, screenActions: {}, pendingAction: null, view: { kind: 'projects' } }, true);
});

function Publisher({ actions }: { actions: OfferedActions }) {
  useScreenActions(actions);
  return null;
}

const undo = (over: { enabled?: boolean; run?: () => void } = {}) => ({ label: 'Deshacer (Ctrl Z)', enabled: true, run: vi.fn(), ...over });

describe('screen actions', () => {
  it('are offered while their screen is shown, follow its state and call its latest function', () => {
    const first = vi.fn();
    const latest = vi.fn();
    const view = render(<Publisher actions={{ 'edit.undo': undo({ enabled: false, run: first }) }} />);
    expect(screenAction(useAppStore.getState(), 'edit.undo')?.enabled).toBe(false);
    view.rerender(<Publisher actions={{ 'edit.undo': undo({ run: latest }) }} />);
    screenAction(useAppStore.getState(), 'edit.undo')!.run();
    expect([first.mock.calls.length, latest.mock.calls.length]).toEqual([0, 1]);
    view.rerender(<Publisher actions={{ 'edit.undo': false }} />);
    expect(screenAction(useAppStore.getState(), 'edit.undo')).toBeUndefined();
    view.rerender(<Publisher actions={{ 'edit.undo': undo() }} />);
    view.unmount();
    expect(useAppStore.getState().screenActions).toEqual({});
  });

  it('gives the latest screen the id, and the earlier one back when it goes', () => {
    const under = vi.fn();
    const over = vi.fn();
    const base = render(<Publisher actions={{ 'image.calibration': undo({ run: under }) }} />);
    const top = render(<Publisher actions={{ 'image.calibration': undo({ run: over }) }} />);
    screenAction(useAppStore.getState(), 'image.calibration')!.run();
    top.unmount();
    screenAction(useAppStore.getState(), 'image.calibration')!.run();
    expect([under.mock.calls.length, over.mock.calls.length]).toEqual([1, 1]);
    base.unmount();
  });

  it('runs a requested action at once when it is offered and enabled', () => {
    const run = vi.fn();
    render(<Publisher actions={{ 'analysis.new': undo({ run }) }} />);
    act(() => useAppStore.getState().requestAction('analysis.new'));
    expect(run).toHaveBeenCalledOnce();
    expect(useAppStore.getState().pendingAction).toBeNull();
  });

  it('runs a requested action when the screen gone to offers it, and not after the user went elsewhere', () => {
    const run = vi.fn();
    const { go, requestAction } = useAppStore.getState();
    act(() => {
      go({ kind: 'project', tab: 'results' });
      requestAction('analysis.compare');
    });
    const shown = render(<Publisher actions={{ 'analysis.compare': undo({ run }) }} />);
    expect(run).toHaveBeenCalledOnce();
    shown.unmount();

    act(() => requestAction('analysis.compare'));
    act(() => go({ kind: 'project', tab: 'prompt' }));
    render(<Publisher actions={{ 'analysis.compare': undo({ run }) }} />);
    expect(run).toHaveBeenCalledOnce();
  });
});
