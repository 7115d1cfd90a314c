import { defaultTiling, planTiles } from '../../detection';
import type { ImportedImage, Project, TilingSettings } from '../../projects/types';
import { formatInt } from '../../ground/format';
import { useAppStore } from '../../ground/store';
import { TILING_MODE_OPTIONS } from './detectionModes';

/** The training or analysis image with the most pixels; the first on ties. */
export function largestProjectImage(project: Pick<Project, 'trainingImages' | 'analyses'>): ImportedImage | undefined {
  let best: ImportedImage | undefined;
  for (const image of [...project.trainingImages, ...project.analyses.flatMap((a) => a.images)]) {
    if (!best || image.width * image.height > best.width * best.height) best = image;
  }
  return best;
}

export function tilingSummary(project: Pick<Project, 'trainingImages' | 'analyses'>, tiling: TilingSettings): { text: string; muted: boolean } {
  const image = largestProjectImage(project);
  if (!image) return { text: 'Todavía no hay imágenes en el proyecto.', muted: true };
  const size = `${formatInt(image.width)}×${formatInt(image.height)}`;
  const n = planTiles(image.width, image.height, tiling).length;
  if (n > 1) return { text: `La imagen más grande (${size}) se analiza en ${n} mosaicos (${n} llamadas).`, muted: false };
  return { text: `La imagen más grande (${size}) se manda completa, en 1 llamada.`, muted: true };
}

export function TilingSettingsPanel() {
  const project = useAppStore((s) => s.project)!;
  const running = useAppStore((s) => s.runner.active);
  const tiling = project.tiling ?? defaultTiling;
  const store = (patch: Partial<TilingSettings>) =>
    useAppStore.getState().updateProject((p) => ({ ...p, tiling: { ...(p.tiling ?? defaultTiling), ...patch } }));
  const summary = tilingSummary(project, tiling);
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
      <div className="field-label">Mosaicos para imágenes grandes</div>
      <div className="seg" role="group" aria-label="Mosaicos">
        {TILING_MODE_OPTIONS.map((o) => (
          <button
            key={o.mode}
            type="button"
            title={o.tooltip}
            aria-pressed={tiling.mode === o.mode}
            disabled={running}
            onClick={() => store({ mode: o.mode })}
          >
            {o.label}
          </button>
        ))}
      </div>
      <div className="muted" style={{ fontSize: 12 }}>
        Cortar en mosaicos que se superponen evita perder células chicas al achicar la foto. Cada mosaico es una llamada más; las detecciones
        repetidas en las costuras se descartan.
      </div>
      {tiling.mode !== 'off' && (
        <>
          <label className="field">
            <span className="field-label">Tamaño · {formatInt(tiling.tileSize)} px</span>
            <input
              type="range"
              min={512}
              max={2048}
              step={128}
              value={tiling.tileSize}
              disabled={running}
              onChange={(e) => store({ tileSize: Number(e.target.value) })}
            />
          </label>
          <label className="field">
            <span className="field-label">Superposición · {Math.round(tiling.overlap * 100)} %</span>
            <input
              type="range"
              min={5}
              max={30}
              step={1}
              value={Math.round(tiling.overlap * 100)}
              disabled={running}
              onChange={(e) => store({ overlap: Number(e.target.value) / 100 })}
            />
          </label>
        </>
      )}
      <div style={{ fontSize: 12, color: summary.muted ? 'var(--muted)' : 'var(--text)' }}>{summary.text}</div>
    </div>
  );
}
