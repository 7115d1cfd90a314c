import { IS_DESKTOP } from '../../ground/channel';
import { useAppStore } from '../../ground/store';
import { DETECTION_MODE_OPTIONS } from './detectionModes';
import { TilingSettingsPanel } from './TilingSettingsPanel';

export function DetectionModePanel() {
  const project = useAppStore((s) => s.project)!;
  const running = useAppStore((s) => s.runner.active);
  const verified = useAppStore((s) => !!s.settings.localModel.verified);
  const mode = project.detectionMode ?? 'cloud';
  const option = DETECTION_MODE_OPTIONS.find((o) => o.mode === mode)!;
  const { updateProject, go } = useAppStore.getState();
  const localLabel = project.labels.some((l) => l.id === project.localLabelId) ? project.localLabelId : project.labels[0]?.id;

  return (
    <section className="panel" style={{ padding: 14, display: 'flex', flexDirection: 'column', gap: 10 }}>
      <div className="panel-title">Modo de detección</div>
      <div className="seg" role="group" aria-label="Modo de detección">
        {DETECTION_MODE_OPTIONS.map((o) => (
          <button
            key={o.mode}
            type="button"
            title={o.detail}
            aria-pressed={mode === o.mode}
            disabled={running}
            onClick={() => updateProject((p) => (p.detectionMode === o.mode ? p : { ...p, detectionMode: o.mode }))}
          >
            {o.label}
          </button>
        ))}
      </div>
      <div className="muted" style={{ fontSize: 12 }}>
        {option.detail}
      </div>
      {mode === 'local' && (
        <label className="field">
          <span className="field-label">Etiqueta para todas las células</span>
          <select
            className="select"
            disabled={project.labels.length === 0}
            value={localLabel ?? ''}
            onChange={(e) => updateProject((p) => ({ ...p, localLabelId: e.target.value }))}
          >
            {project.labels.length === 0 ? (
              <option value="">Sin etiquetas</option>
            ) : (
              project.labels.map((l) => (
                <option key={l.id} value={l.id}>
                  {l.name}
                </option>
              ))
            )}
          </select>
        </label>
      )}
      {mode !== 'cloud' && (!IS_DESKTOP || !verified) && (
        <div className="banner warn">
          {IS_DESKTOP ? (
            <>
              <span style={{ flex: 1 }}>Cellpose todavía no está verificado en este equipo. Configuralo y probalo antes de analizar.</span>
              <button type="button" className="btn btn-sm" onClick={() => go({ kind: 'settings', from: 'project' })}>
                Configurar
              </button>
            </>
          ) : (
            'El modelo local solo funciona en la app de escritorio.'
          )}
        </div>
      )}
      {mode !== 'local' && <TilingSettingsPanel />}
    </section>
  );
}
