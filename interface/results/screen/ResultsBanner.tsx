import type { Analysis } from '../../projects/types';
import { resultsBanner } from './screenModel';

export function ResultsBanner({ analysis, pending, onOpen }: { analysis: Analysis; pending: number; onOpen: () => void }) {
  const banner = resultsBanner(analysis, pending);
  if (!banner) return null;
  return (
    <div className={`banner ${banner.kind === 'running' ? 'info' : 'warn'}`} role="status">
      {banner.kind === 'running' && <span className="spinner" />}
      <span style={{ flex: 1 }}>{banner.text}</span>
      {banner.goToAnalysis && (
        <button type="button" className="btn btn-sm" onClick={onOpen}>
          Ir al análisis
        </button>
      )}
    </div>
  );
}
