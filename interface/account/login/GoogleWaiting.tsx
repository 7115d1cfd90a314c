import './login.css';

export function GoogleWaiting({ onCancel }: { onCancel: () => void }) {
  return (
    <div className="panel" style={{ padding: 16, display: 'flex', flexDirection: 'column', gap: 12 }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
        <span className="spinner" />
        Esperando confirmación en el navegador…
      </div>
      <div className="muted">Abrimos Google en tu navegador. Elegí tu cuenta y volvé a esta ventana: la sesión se inicia sola.</div>
      <button type="button" className="btn" onClick={onCancel}>
        Cancelar
      </button>
    </div>
  );
}
