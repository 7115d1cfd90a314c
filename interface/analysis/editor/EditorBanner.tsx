import type { Analysis, AnalysisImage } from '../../projects/types';
import { formatDateTime } from '../../ground/format';
import { useAppStore } from '../../ground/store';

/** Above the canvas: the lock, else a photo the run could not analyse with its retry; then what the run noticed in the answer. */
export function EditorBanner({ analysis, image }: { analysis: Analysis; image: AnalysisImage }) {
  return (
    <>
      <StateBanner analysis={analysis} image={image} />
      {image.issues?.map((text) => (
        <div key={text} className="banner warn ed-banner">
          {text}
        </div>
      ))}
    </>
  );
}

function StateBanner({ analysis, image }: { analysis: Analysis; image: AnalysisImage }) {
  const running = useAppStore((s) => s.runner.active);
  if (analysis.locked) {
    return (
      <div className="banner warn ed-banner" role="status">
        <span>
          <b>Análisis bloqueado</b> por {analysis.locked.by} el {formatDateTime(analysis.locked.at)}. Solo lectura.
        </span>
      </div>
    );
  }
  if (image.status !== 'error') return null;
  return (
    <div className="banner danger ed-banner" role="alert">
      <span>
        <b>Esta imagen no se pudo analizar.</b> {image.error} Reintentala o marcá las células a mano.
      </span>
      <button
        type="button"
        className="btn btn-sm"
        disabled={running}
        onClick={() => void useAppStore.getState().runAnalysis(analysis.id, { retryImageId: image.id })}
      >
        Reintentar esta imagen
      </button>
    </div>
  );
}
