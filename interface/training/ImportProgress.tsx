import type { ImportProgressState } from './useTrainingImport';

export function ImportProgress({ progress }: { progress: ImportProgressState }) {
  const share = progress.total > 0 ? progress.done / progress.total : 0;
  return (
    <div role="status" style={{ display: 'flex', flexDirection: 'column', gap: 8, alignItems: 'stretch', width: '100%' }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, justifyContent: 'center', fontSize: 12 }}>
        <div className="spinner" />
        <span>Importando {progress.total > 0 ? `${Math.floor(progress.done)} de ${progress.total}` : '…'}</span>
      </div>
      <div className="progress">
        <div style={{ width: `${Math.round(share * 100)}%` }} />
      </div>
    </div>
  );
}
