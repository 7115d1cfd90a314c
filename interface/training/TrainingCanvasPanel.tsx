import { useMemo, useRef } from 'react';
import { ImageCanvas } from '../images/canvas/ImageCanvas';
import { actionKeyAccepts, type KeyedAction } from '../images/canvas/screenKeys';
import { LabelPopover } from '../images/canvas/LabelPopover';
import { placeBesideShape } from '../images/canvas/placement';
import { effectivePixelSizeUm } from '../images/measure';
import { useImageUrl } from '../images/useImageUrl';
import type { Project } from '../projects/types';
import { DELETE_KEY_LABEL } from '../ground/keys';
import { Icon } from '../ground/kit/Icon';
import { isTextEntryTarget } from '../ground/keys';
import { useAppStore, type ShortcutPress } from '../ground/store';
import { useWindowKeys } from '../ground/useWindowKeys';
import { MARK_WORDS, markActions } from '../images/workspace';
import { canvasShapes } from './annotate';
import { TOOLBAR_NARROW, TrainingToolbar } from './TrainingToolbar';
import { trainingActions } from './trainingActions';
import { TRAINING_KEYS, trainingKeyAction, wrapIndex } from './trainingKeys';
import { useElementWidth } from './useElementWidth';
import { useTrainingCounter } from './useTrainingCounter';
import { TrainingToolbarTools, useCanvasDisplayFilter } from './workspaceTools';
import type { TrainingScreen } from './useTrainingScreen';

const CALIBRATION_BADGE_MIN_WIDTH = 1000;

export function TrainingCanvasPanel({ project, screen }: { project: Project; screen: TrainingScreen }) {
  const panel = useRef<HTMLDivElement>(null);
  const width = useElementWidth(panel);
  const narrow = width < TOOLBAR_NARROW;
  const { image, images } = screen;
  const url = useImageUrl(project.id, image?.id);
  const canUndo = useAppStore((s) => !!image && (s.markHistory[image.id]?.past.length ?? 0) > 0);
  const canRedo = useAppStore((s) => !!image && (s.markHistory[image.id]?.future.length ?? 0) > 0);
  const shapes = useMemo(() => canvasShapes(image?.marks ?? [], project.labels), [image?.marks, project.labels]);
  const display = useCanvasDisplayFilter();
  const counter = useTrainingCounter(project, screen);
  const counting = counter.qc.counting;
  const act = trainingActions(screen);
  const index = image ? images.indexOf(image) : -1;
  const step = (by: number) => {
    if (images.length > 0) screen.selectImage(images[wrapIndex(index, by, images.length)].id);
  };

  useWindowKeys((e) => {
    const a = trainingKeyAction(e, {
      inTextEntry: isTextEntryTarget(e.target),
      pending: !!screen.pending,
      hasImage: !!image,
      counting,
    });
    if (!a || e.defaultPrevented) return;
    e.preventDefault();
    if (a.kind === 'undo') act.undo();
    else if (a.kind === 'redo') act.redo();
    else if (a.kind === 'copy') act.copy();
    else if (a.kind === 'paste') act.paste();
    else if (a.kind === 'tool') screen.setTool(a.tool);
    else if (a.kind === 'digit') act.digit(a.n);
    else if (a.kind === 'step') step(a.by);
    else if (a.kind === 'escape') screen.setMarkId(null);
  });
  const keyAccepts = (action: KeyedAction) => (e: ShortcutPress) =>
    actionKeyAccepts(TRAINING_KEYS, action, e, { pending: !!screen.pending, editable: true, hasImage: !!image, counting });

  const actions = {
    ...markActions(MARK_WORDS, {
      canDelete: !!screen.markId,
      onDelete: () => screen.markId && act.remove(screen.markId),
      deleteKey: keyAccepts('delete'),
      canUndo: !!screen.pending || canUndo,
      onUndo: act.undo,
      canRedo,
      onRedo: act.redo,
      canCopy: !!image && image.marks.length > 0,
      onCopy: act.copy,
      canPaste: !!image && !screen.pending,
      onPaste: act.paste,
    }),
    'image.quickCount': {
      label: 'Contador rápido: elegís hasta 4 estados y cada clic marca una célula, sin dibujarla (P)',
      enabled: !!image,
      checked: counting,
      run: counter.qc.toggle,
      keyAccepts: keyAccepts('quickCount'),
    },
  };
  const activeKey = screen.active ? project.labels.indexOf(screen.active) + 1 : 0;
  return (
    <div ref={panel} className="tr-canvas-panel">
      <TrainingToolbar
        narrow={narrow}
        tool={screen.tool}
        onTool={screen.setTool}
        actions={actions}
        active={screen.active}
        activeKey={activeKey}
        extras={
          <TrainingToolbarTools
            image={image}
            url={url}
            narrow={narrow}
            showCalibration={width >= CALIBRATION_BADGE_MIN_WIDTH}
            quickCount={actions['image.quickCount']}
          />
        }
      />
      <div className="tr-canvas">
        {image && (
          <ImageCanvas
            src={url}
            imgW={image.width}
            imgH={image.height}
            shapes={shapes}
            tool={counter.canvas?.tool ?? screen.tool}
            pointSize={counter.canvas?.pointSize}
            pointColor={counter.canvas?.pointColor}
            onPoint={counter.canvas?.onPoint}
            onPointHit={counter.canvas?.onPointHit}
            onPointRemove={counter.canvas?.onPointRemove}
            fullscreenHud={counter.hud}
            selectedId={screen.markId}
            onSelect={screen.setMarkId}
            onCreate={act.create}
            onCommit={act.commit}
            onDrawStart={act.drawStart}
            pending={screen.pending}
            renderPending={(rect, size) => (
              <LabelPopover
                labels={project.labels}
                activeId={screen.active?.id ?? null}
                onPick={act.pick}
                onCreate={act.createLabelAndPick}
                onCancel={() => screen.setPending(null)}
                style={placeBesideShape(rect, size)}
              />
            )}
            fitKey={image.id}
            imageFilter={display.filter}
            pixelSizeUm={effectivePixelSizeUm(image, project)}
            fullscreen={screen.fullscreen}
            onFullscreenChange={screen.setFullscreen}
          >
            {screen.markId && !counting && <div className="tr-hint">1–9 cambia la etiqueta · {DELETE_KEY_LABEL} borra · Esc deselecciona</div>}
            <div className="tr-nav">
              <button type="button" className="btn btn-ghost btn-icon" title="Imagen anterior (←)" onClick={() => step(-1)}>
                <Icon name="chevronLeft" />
              </button>
              <span className="ellipsis">
                {index + 1} / {images.length}
                {!narrow && ` · ${image.name}`}
              </span>
              <button type="button" className="btn btn-ghost btn-icon" title="Imagen siguiente (→)" onClick={() => step(1)}>
                <Icon name="chevronRight" />
              </button>
            </div>
          </ImageCanvas>
        )}
        {display.defs}
      </div>
      {counter.setup}
    </div>
  );
}
