import { useMemo, useState } from 'react';
import { examplesByLabel, EXAMPLES_PER_LABEL } from '../detection/examples';
import { DisplayFilterDefs, displayFilterCss } from '../images/display';
import type { Project } from '../projects/types';
import { pluralize } from '../ground/format';
import { ColorDot } from '../ground/kit/ColorDot';
import { EmptyState } from '../ground/kit/EmptyState';
import { useAppStore } from '../ground/store';
import { relabelled, withoutMark } from './annotate';
import { ExampleCropTile } from './ExampleCropTile';
import { withMarkRestored } from './markHistory';

/** One hidden filter serves every tile. */
const TILE_FILTER_ID = 'disp-examples';

interface Props {
  project: Project;
  onGoAnnotate: () => void;
  onOpenMark: (imageId: string, markId: string) => void;
}

function deleteExample(imageId: string, markId: string): void {
  const { project, editMarks, toast } = useAppStore.getState();
  const marks = project?.trainingImages.find((i) => i.id === imageId)?.marks ?? [];
  const index = marks.findIndex((m) => m.id === markId);
  if (index < 0) return;
  const mark = marks[index];
  editMarks(imageId, (ms) => withoutMark(ms, markId));
  // Undo puts back this very mark: other edits made since then stay as they are.
  toast('Ejemplo eliminado', 'info', {
    label: 'Deshacer',
    run: () => useAppStore.getState().editMarks(imageId, (ms) => withMarkRestored(ms, mark, index)),
  });
}

export function ExamplesGallery({ project, onGoAnnotate, onOpenMark }: Props) {
  const css = displayFilterCss(TILE_FILTER_ID, project.display);
  const filter = css === 'none' ? undefined : css;
  const [shown, setShown] = useState<string | null>(null);
  const byLabel = useMemo(() => examplesByLabel(project), [project]);
  if (project.labels.length === 0) {
    return (
      <EmptyState
        icon="images"
        title="Todavía no hay ejemplos"
        body="Los ejemplos son las células que marcás en la vista Anotar. Aparecen acá agrupados por etiqueta."
        action={
          <button type="button" className="btn btn-primary" onClick={onGoAnnotate}>
            Ir a Anotar
          </button>
        }
      />
    );
  }
  const labels = shown ? project.labels.filter((l) => l.id === shown) : project.labels;
  return (
    <div className="tr-gallery scroll">
      <DisplayFilterDefs id={TILE_FILTER_ID} settings={project.display} />
      <div className="tr-filter" role="group" aria-label="Filtrar por etiqueta">
        <button
          type="button"
          className={shown === null ? 'btn btn-sm active' : 'btn btn-sm'}
          aria-pressed={shown === null}
          onClick={() => setShown(null)}
        >
          Todas
        </button>
        {project.labels.map((l) => (
          <button key={l.id} type="button" className="btn btn-sm" aria-pressed={shown === l.id} onClick={() => setShown(l.id)}>
            <ColorDot color={l.color} size={8} round /> {l.name} <span className="faint num">{byLabel.get(l.id)?.length ?? 0}</span>
          </button>
        ))}
      </div>
      <p className="faint" style={{ fontSize: 12, margin: '8px 0 4px' }}>
        La IA recibe hasta {EXAMPLES_PER_LABEL} recortes por etiqueta, de imágenes distintas. Clic en un recorte para abrirlo en Anotar.
      </p>
      {labels.map((label) => {
        const examples = byLabel.get(label.id) ?? [];
        const position = project.labels.indexOf(label) + 1;
        return (
          <section key={label.id} className="tr-section">
            <h3 className="tr-section-head">
              <ColorDot color={label.color} size={10} round />
              <span>{label.name}</span>
              <span className="faint" style={{ fontWeight: 400 }}>
                {pluralize(examples.length, 'ejemplo', 'ejemplos')}
                {label.description ? ` · ${label.description}` : ''}
              </span>
              {examples.length < EXAMPLES_PER_LABEL && <span className="tr-badge-warn">Pocos ejemplos: marcá al menos {EXAMPLES_PER_LABEL}</span>}
            </h3>
            {examples.length === 0 ? (
              <div className="faint" style={{ fontSize: 12 }}>
                Sin ejemplos. Activá esta etiqueta en Anotar (tecla {position}) y dibujá algunas células.
              </div>
            ) : (
              <div className="tr-tiles">
                {examples.map(({ image, mark }) => (
                  <ExampleCropTile
                    key={mark.id}
                    projectId={project.id}
                    image={image}
                    mark={mark}
                    label={label}
                    labels={project.labels}
                    filter={filter}
                    onOpen={() => onOpenMark(image.id, mark.id)}
                    onMove={(to) => useAppStore.getState().editMarks(image.id, (ms) => relabelled(ms, mark.id, to))}
                    onDelete={() => deleteExample(image.id, mark.id)}
                  />
                ))}
              </div>
            )}
          </section>
        );
      })}
    </div>
  );
}
