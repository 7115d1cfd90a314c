import type { KeyStatus } from './keysSlice';

export const KEY_STATUS_BADGES: Record<KeyStatus, { text: string; color: string }> = {
  valid: { text: 'Válida', color: 'var(--ok)' },
  invalid: { text: 'Inválida', color: 'var(--danger)' },
  missing: { text: 'Sin cargar', color: 'var(--faint)' },
  unknown: { text: 'Guardada · sin verificar', color: 'var(--warn)' },
  checking: { text: 'Verificando…', color: 'var(--accent)' },
  offline: { text: 'Sin conexión', color: 'var(--danger)' },
};
