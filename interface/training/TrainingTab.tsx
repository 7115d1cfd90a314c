// The training step: labels and hand-marked example cells on a few photos.

import { countExamples } from '../projects/record';
import { useAppStore } from '../ground/store';
import { ExamplesGallery } from './ExamplesGallery';
import { TrainingAnnotator } from './TrainingAnnotator';
import { useTrainingImport } from './useTrainingImport';
import { useTrainingScreen } from './useTrainingScreen';
import { TrainingHeaderTools } from './workspaceTools';
import './training.css';

export function TrainingTab() {
  const project = useAppStore((s) => s.project);
  const screen = useTrainingScreen();
  const importer = useTrainingImport((first) => screen.selectImage(first.id));
  if (!project) return null;
  return (
    <div className="tr-tab">
      <div className="tr-head">
        <h1>Entrenamiento</h1>
        <div className="tabs" role="tablist">
          <button type="button" role="tab" className="tab" aria-selected={screen.view === 'anotar'} onClick={() => screen.setView('anotar')}>
            Anotar
          </button>
          <button type="button" role="tab" className="tab" aria-selected={screen.view === 'ejemplos'} onClick={() => screen.setView('ejemplos')}>
            Ejemplos <span className="faint num">{countExamples(project)}</span>
          </button>
        </div>
        <div style={{ marginLeft: 'auto', display: 'flex', gap: 8 }}>
          <TrainingHeaderTools image={screen.image} />
        </div>
      </div>
      {screen.view === 'anotar' ? (
        <TrainingAnnotator project={project} screen={screen} importer={importer} />
      ) : (
        <ExamplesGallery
          project={project}
          onGoAnnotate={() => screen.setView('anotar')}
          onOpenMark={(imageId, markId) => {
            screen.selectImage(imageId);
            screen.setMarkId(markId);
            screen.setTool('select');
            screen.setView('anotar');
          }}
        />
      )}
    </div>
  );
}
