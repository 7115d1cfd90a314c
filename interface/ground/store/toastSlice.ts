import { makeId } from '../ids';
import type { SliceCreator, Toast, ToastSlice } from './types';

const MAX_TOASTS = 4;

/** Close timers of the visible toasts, by toast id. */
export const toastTimers = new Map<string, ReturnType<typeof setTimeout>>();

export function toastLifetime(toast: Pick<Toast, 'kind' | 'action'>): number {
  if (toast.kind === 'error') return 8000;
  return toast.action ? 7000 : 3500;
}

/**
 * At most `MAX_TOASTS`, the oldest going first; a toast that stays until closed goes only
 * when no other older toast is left to go, and the newest always shows.
 */
function keepNewest(toasts: Toast[]): Toast[] {
  const excess = toasts.length - MAX_TOASTS;
  if (excess <= 0) return toasts;
  const older = toasts.slice(0, -1);
  const gone = new Set(older.filter((t) => !t.untilClosed).slice(0, excess));
  for (const t of older) if (gone.size < excess && t.untilClosed) gone.add(t);
  return toasts.filter((t) => !gone.has(t));
}

export const createToastSlice: SliceCreator<ToastSlice> = (set, get) => ({
  toasts: [],
  toast: (text, kind = 'info', action, options) => {
    const toast: Toast = { id: makeId('t_'), kind, text, ...(action ? { action } : {}), ...(options?.untilClosed ? { untilClosed: true } : {}) };
    set({ toasts: keepNewest([...get().toasts, toast]) });
    if (toast.untilClosed) return;
    toastTimers.set(
      toast.id,
      setTimeout(() => get().dismissToast(toast.id), toastLifetime(toast)),
    );
  },
  dismissToast: (id) => {
    clearTimeout(toastTimers.get(id));
    toastTimers.delete(id);
    const toasts = get().toasts;
    if (toasts.some((t) => t.id === id)) set({ toasts: toasts.filter((t) => t.id !== id) });
  },
});
