// The canvas's keys on the window: Space held pans, the rest is decided by canvasKeyAction.

import { useEffect, useRef, type RefObject } from 'react';
import { isTextEntryTarget } from '../../ground/keys';
import { canvasKeyAction, type CanvasKeyAction } from './canvasKeys';

/** A modal dialog is open and the canvas is not inside it. */
function modalBlocks(root: HTMLElement | null): boolean {
  const modal = document.querySelector('[aria-modal="true"]');
  return !!modal && !(root && modal.contains(root));
}

export function useCanvasKeys(
  root: RefObject<HTMLElement | null>,
  state: { full: boolean; hostHoldsEscape: boolean },
  act: RefObject<(a: CanvasKeyAction) => void>,
  space: RefObject<boolean>,
  setSpaceHeld: (held: boolean) => void,
): void {
  const latest = useRef(state);
  latest.current = state;

  useEffect(() => {
    const spaceApplies = (e: KeyboardEvent) => e.key === ' ' && !isTextEntryTarget(e.target) && !modalBlocks(root.current);
    const onDown = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      if (spaceApplies(e)) {
        // Also keeps a focused toolbar button from being pressed by the same key.
        e.preventDefault();
        if (!space.current) {
          space.current = true;
          setSpaceHeld(true);
        }
        return;
      }
      const a = canvasKeyAction(e, {
        inTextEntry: isTextEntryTarget(e.target),
        blockedByModal: modalBlocks(root.current),
        inDialog: !!root.current?.closest('[role="dialog"]'),
        fullscreen: latest.current.full,
        hostHoldsEscape: latest.current.hostHoldsEscape,
      });
      if (!a) return;
      e.preventDefault();
      act.current(a);
    };
    const release = () => {
      space.current = false;
      setSpaceHeld(false);
    };
    const onUp = (e: KeyboardEvent) => {
      if (e.key !== ' ' || !space.current) return;
      e.preventDefault();
      release();
    };
    window.addEventListener('keydown', onDown);
    window.addEventListener('keyup', onUp);
    window.addEventListener('blur', release);
    return () => {
      window.removeEventListener('keydown', onDown);
      window.removeEventListener('keyup', onUp);
      window.removeEventListener('blur', release);
    };
  }, [root, act, space, setSpaceHeld]);
}
