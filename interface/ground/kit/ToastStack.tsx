import { createPortal } from 'react-dom';
import { useAppStore } from '../store';
import type { ToastKind } from '../store/types';
import { Icon } from './Icon';
import type { IconName } from './icons';

const KIND_ICON: Record<ToastKind, { name: IconName; color: string }> = {
  error: { name: 'error', color: 'var(--danger)' },
  ok: { name: 'check', color: 'var(--ok)' },
  info: { name: 'info', color: 'var(--accent)' },
};

export function ToastStack() {
  const toasts = useAppStore((s) => s.toasts);
  const dismiss = useAppStore((s) => s.dismissToast);
  return createPortal(
    <div className="toast-stack">
      {toasts.map((t) => {
        const icon = KIND_ICON[t.kind] ?? KIND_ICON.info;
        return (
          <div key={t.id} role="status" className="toast">
            <Icon name={icon.name} size={15} style={{ color: icon.color, flex: 'none' }} />
            {/* A toast that lists several things puts each on its own line. */}
            <span style={{ flex: 1, whiteSpace: 'pre-line' }}>{t.text}</span>
            {t.action && (
              <button
                type="button"
                className="btn btn-sm"
                onClick={() => {
                  t.action!.run();
                  dismiss(t.id);
                }}
              >
                {t.action.label}
              </button>
            )}
            <button
              type="button"
              className="btn btn-ghost btn-icon"
              style={{ width: 22, height: 22 }}
              aria-label="Cerrar"
              title="Cerrar"
              onClick={() => dismiss(t.id)}
            >
              <Icon name="close" size={14} />
            </button>
          </div>
        );
      })}
    </div>,
    document.body,
  );
}
