import { useEffect, useRef } from 'react';
import { modalDialogOpen } from './keys';

/**
 * Listens to key presses on the window while the component is shown; the latest handler runs.
 * While a modal dialog is open the dialog owns the keyboard and the handler is not called,
 * unless `overDialogs` (the menu bar, which decides per key, and saving).
 */
export function useWindowKeys(handler: (e: KeyboardEvent) => void, { overDialogs = false } = {}): void {
  const ref = useRef({ handler, overDialogs });
  ref.current = { handler, overDialogs };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!ref.current.overDialogs && modalDialogOpen()) return;
      ref.current.handler(e);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
