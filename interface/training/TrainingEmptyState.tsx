import { ImageDropZone } from '../images/ImageDropZone';
import type { ImageSource } from '../images/sources';
import { Icon } from '../ground/kit/Icon';
import { ImportProgress } from './ImportProgress';
import type { ImportProgressState } from './useTrainingImport';

export function TrainingEmptyState({
  progress,
  onSources,
  onSamples,
}: {
  progress: ImportProgressState | null;
  onSources: (s: ImageSource[]) => void;
  onSamples: () => void;
}) {
  return (
    <div className="tr-empty">
      <div style={{ width: 44, height: 44, borderRadius: 12, background: 'var(--card)', display: 'grid', placeItems: 'center' }}>
        <Icon name="images" size={22} style={{ color: 'var(--muted)' }} />
      </div>
      <h2 style={{ fontSize: 16, margin: 0 }}>Agregá fotos para marcar ejemplos</h2>
      <p className="muted" style={{ fontSize: 13, maxWidth: 420, textAlign: 'center', margin: 0 }}>
        Marcá algunas células de cada tipo en unas pocas fotos. Con 5 o más ejemplos por etiqueta la IA ya tiene una buena referencia. Acepta PNG, JPG
        y TIFF.
      </p>
      <div style={{ width: 360 }}>
        <ImageDropZone onSources={onSources} hint="o arrastrá muchas a la vez" busy={progress ? <ImportProgress progress={progress} /> : null}>
          <Icon name="upload" size={18} style={{ color: 'var(--accent)' }} />
        </ImageDropZone>
      </div>
      <button type="button" className="btn" disabled={progress !== null} onClick={onSamples}>
        Usar imágenes de ejemplo
      </button>
    </div>
  );
}
