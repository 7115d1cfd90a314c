import type { Project } from '../projects/types';
import { TrainingCanvasPanel } from './TrainingCanvasPanel';
import { TrainingEmptyState } from './TrainingEmptyState';
import { TrainingImageList } from './TrainingImageList';
import { TrainingLabelsPanel } from './TrainingLabelsPanel';
import { trainingActions } from './trainingActions';
import type { useTrainingImport } from './useTrainingImport';
import type { TrainingScreen } from './useTrainingScreen';

/** "Anotar": the photos, the canvas, and the labels with this photo's marks. */
export function TrainingAnnotator({
  project,
  screen,
  importer,
}: {
  project: Project;
  screen: TrainingScreen;
  importer: ReturnType<typeof useTrainingImport>;
}) {
  return (
    <div className="tr-annotator">
      <TrainingImageList
        projectId={project.id}
        images={screen.images}
        selectedId={screen.image?.id ?? null}
        onSelect={screen.selectImage}
        progress={importer.progress}
        onSources={importer.importSources}
      />
      {screen.image ? (
        <TrainingCanvasPanel project={project} screen={screen} />
      ) : (
        <TrainingEmptyState progress={importer.progress} onSources={importer.importSources} onSamples={importer.importSamples} />
      )}
      <TrainingLabelsPanel project={project} image={screen.image} screen={screen} act={trainingActions(screen)} />
    </div>
  );
}
