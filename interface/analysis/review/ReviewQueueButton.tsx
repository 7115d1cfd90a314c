import type { Analysis } from '../../projects/types';
import { formatInt } from '../../ground/format';
import { countDoubtfulDetections, REVIEW_THRESHOLD } from './reviewModel';

/** The batch view's way into the queue, with the number of doubtful detections not yet reviewed. */
export function ReviewQueueButton({ analysis, onOpen }: { analysis: Analysis; onOpen: () => void }) {
  if (!analysis.images.some((i) => i.status === 'done')) return null;
  const doubtful = countDoubtfulDetections(analysis);
  return (
    <button
      type="button"
      className="btn"
      title={`Revisar primero las detecciones con confianza menor a ${Math.round(REVIEW_THRESHOLD * 100)} % (o sin dato), con atajos para aceptar, rechazar o reetiquetar`}
      onClick={onOpen}
    >
      Cola por confianza
      {doubtful > 0 && (
        <span className="rq-badge num" data-doubtful>
          {formatInt(doubtful)}
        </span>
      )}
    </button>
  );
}
