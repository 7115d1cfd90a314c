// Small helpers that live beside the store.

import { evictImageUrl } from '../../images/imageCache';
import { storageApi } from '../../projects/storageApi';
import type { KeyStatus } from '../../providers/keysSlice';
import { IS_DESKTOP, invoke } from '../channel';
import { useAppStore } from './index';

export async function deleteImageFiles(projectId: string, imageIds: readonly string[]): Promise<void> {
  const root = useAppStore.getState().settings.projectsDir;
  for (const id of imageIds) {
    evictImageUrl(projectId, id);
    try {
      await storageApi.deleteImage(root, projectId, id);
    } catch {
      // A file that cannot be removed only wastes space; the record is gone either way.
    }
  }
}

export const KEY_STATUS_BADGES: Record<KeyStatus, { text: string; color: string }> = {
  valid: { text: 'Válida', color: 'var(--ok)' },
  invalid: { text: 'Inválida', color: 'var(--danger)' },
  missing: { text: 'Sin cargar', color: 'var(--faint)' },
  unknown: { text: 'Guardada · sin verificar', color: 'var(--warn)' },
  checking: { text: 'Verificando…', color: 'var(--accent)' },
  offline: { text: 'Sin conexión', color: 'var(--danger)' },
};

export async function openExternalUrl(url: string): Promise<void> {
  if (IS_DESKTOP) {
    await invoke('opener.open_url', { url });
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}
