import { formatTime } from '../../ground/format';
import { useAppStore } from '../store';

export function SaveStatus() {
  const save = useAppStore((s) => s.save);
  const dot = (color: string) => <span className="dot" style={{ background: color }} />;
  let marker = dot('var(--ok)');
  let text = save.at ? `Guardado ${formatTime(save.at)}` : 'Guardado';
  let color = 'var(--muted)';
  if (save.status === 'saving') {
    marker = <span className="spinner" style={{ width: 8, height: 8, borderWidth: 1.5 }} />;
    text = 'Guardando…';
  } else if (save.status === 'dirty') {
    marker = dot('var(--faint)');
    text = 'Sin guardar';
  } else if (save.status === 'error') {
    marker = dot('var(--danger)');
    text = 'Error al guardar';
    color = 'var(--danger)';
  }
  return (
    <span title={save.error} style={{ display: 'inline-flex', alignItems: 'center', gap: 6, fontSize: 12, color, whiteSpace: 'nowrap' }}>
      {marker}
      {text}
    </span>
  );
}
