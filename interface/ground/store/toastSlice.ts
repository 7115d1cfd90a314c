import { makeId } from '../ids';
import type { SliceCreator, Toast, ToastSlice } from './types';

const MAX_TOASTS = 4;

/** Close timers of the visible toasts, by toast id. */
export const toastTimers = new Map<string, ReturnType<typeof setTimeout>>();

export function toastLifetime(toast: Pick<Toast, 'kind' | 'action'>): number {
  if (toast.kind === 'error') return 8000;
  return toast.action ? 7000 : 3500;
}

export const createToastSlice: SliceCreator<ToastSlice> = (set, get) => ({
  toasts: [],
  toast: (text, kind = 'info', action) => {
    const toast: Toast = { id: makeId('t_'), kind, text, ...(action ? { action } : {}) };
    set({ toasts: [...get().toasts, toast].slice(-MAX_TOASTS) });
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
