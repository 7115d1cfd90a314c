import type { ImageStatus } from '../projects/types';

export const IMAGE_STATUS_STYLES: Record<ImageStatus, { text: string; color: string }> = {
  pending: { text: 'Pendiente', color: 'var(--faint)' },
  running: { text: 'Analizando', color: 'var(--accent)' },
  done: { text: 'Listo', color: 'var(--ok)' },
  error: { text: 'Con error', color: 'var(--danger)' },
};
