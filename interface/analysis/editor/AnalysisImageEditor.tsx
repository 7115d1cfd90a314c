// Where one photo of an analysis is checked and corrected: every change of its detections
// goes through the records' audited edit path, one undo step each. Reference mode keeps the
// same frame and tools; only the shapes, their edits, the banner and the side panel change.

import { useMemo, useRef } from 'react';
import { actionKeyAccepts, type KeyedAction } from '../../images/canvas/screenKeys';
import { useDisplayFilter } from '../../images/display';
import { useImageUrl } from '../../images/useImageUrl';
import { DETECTION_WORDS, markActions } from '../../images/workspace';
import type { Analysis, AnalysisImage } from '../../projects/types';
import { isTextEntryTarget } from '../../ground/keys';
import { useAppStore, type ShortcutPress } from '../../ground/store';
import { useWindowKeys } from '../../ground/useWindowKeys';
import { useHemocytometer } from '../../results/hemocytometer/useHemocytometer';
import { useReferenceMode } from '../../results/reference/useReferenceMode';
import { useElementWidth } from '../../training/useElementWidth';
import { analysisLabels, liveDetections } from '../records';
import { EditorBanner } from './EditorBanner';
import { EditorCanvas } from './EditorCanvas';
import { EDITOR_KEYS, editorKeyAction, neighbour } from './editorKeys';
import { editorShapes, navigableImages } from './editorModel';
import { EditorSidePanel } from './EditorSidePanel';
import { editorToolActions, EditorToolbar } from './EditorToolbar';
import { useEditorCounter } from './useEditorCounter';
import { useEditorScreen } from './useEditorScreen';
import './editor.css';

export interface AnalysisImageEditorProps {
  analysis: Analysis;
  image: AnalysisImage;
  onBack: () => void;
  onNavigate: (imageId: string) => void;
  initialSelectedId?: string | null;
}

/** Below this editor width the navigator drops the photo's name. */
const NAV_NAME_MIN_WIDTH = 820;

export function AnalysisImageEditor({ analysis, image, onBack, onNavigate, initialSelectedId }: AnalysisImageEditorProps) {
  const project = useAppStore((s) => s.project)!;
  useAppStore((s) => s.historyVersion);
  const frame = useRef<HTMLDivElement>(null);
  const width = useElementWidth(frame);
  const labels = useMemo(() => analysisLabels(analysis, project), [analysis, project]);
  const live = useMemo(() => liveDetections(image), [image]);
  const detectionShapes = useMemo(() => editorShapes(live, labels), [live, labels]);
  const url = useImageUrl(project.id, image.id);
  const display = useDisplayFilter();
  const reference = useReferenceMode({ analysis, image, labels });
  const marks = reference.active ? reference.editing : null;
  const screen = useEditorScreen({ analysis, image, labels, initialSelectedId, reference: marks });
  const counter = useEditorCounter(project, image, labels, screen, marks);
  const counting = counter.qc.counting;
  const chamber = useHemocytometer({
    project,
    analysis,
    image,
    labels,
    interactive: screen.editable && screen.tool === 'select' && !counting,
    cells: marks?.marks,
  });
  const shapes = marks ? marks.shapes : detectionShapes;
  const toggleReference = () => {
    screen.setSelectedId(null);
    screen.setPending(null);
    reference.toggle();
  };

  const photos = navigableImages(analysis);
  const index = photos.findIndex((p) => p.id === image.id);
  const step = (by: -1 | 1) => {
    const next = neighbour(photos, image.id, by);
    if (next) onNavigate(next.id);
  };

  const store = useAppStore.getState();
  const canUndo = screen.editable && (!!screen.pending || (marks ? marks.canUndo : store.canUndoDetections(analysis.id, image.id)));
  const canRedo = screen.editable && !screen.pending && (marks ? marks.canRedo : store.canRedoDetections(analysis.id, image.id));
  const selectedShown = screen.selectionShown();

  useWindowKeys((e) => {
    if (e.defaultPrevented) return;
    const a = editorKeyAction(e, {
      inTextEntry: isTextEntryTarget(e.target),
      pending: !!screen.pending,
      editable: screen.editable,
      counting,
    });
    if (!a) return;
    e.preventDefault();
    if (a.kind === 'undo') screen.act.undo();
    else if (a.kind === 'redo') screen.act.redo();
    else if (a.kind === 'copy') screen.act.copy();
    else if (a.kind === 'paste') screen.act.paste();
    else if (a.kind === 'escape') screen.setSelectedId(null);
    else if (a.kind === 'step') step(a.by);
    else if (a.kind === 'tool') screen.setTool(a.tool);
    else if (a.kind === 'digit') screen.act.digit(a.n);
  });
  const keyAccepts = (action: KeyedAction) => (e: ShortcutPress) =>
    actionKeyAccepts(EDITOR_KEYS, action, e, { pending: !!screen.pending, editable: screen.editable, hasImage: true, counting });

  const active = labels.find((l) => l.id === screen.activeId) ?? null;
  // Above the canvas, or floating over it in full screen.
  const banner = reference.banner || <EditorBanner analysis={analysis} image={image} />;
  return (
    <div ref={frame} className="ed-frame">
      <div className="ed-main">
        <EditorToolbar
          analysisId={analysis.id}
          image={image}
          url={url}
          width={width}
          tool={screen.tool}
          onTool={screen.setTool}
          locked={!screen.editable}
          actions={{
            ...markActions(DETECTION_WORDS, {
              canDelete: screen.editable && selectedShown,
              onDelete: () => screen.selectedId && screen.act.remove(screen.selectedId),
              deleteKey: keyAccepts('delete'),
              canUndo,
              onUndo: screen.act.undo,
              canRedo,
              onRedo: screen.act.redo,
              canCopy: !marks && live.length > 0,
              onCopy: screen.act.copy,
              canPaste: screen.editable && !marks && !screen.pending,
              onPaste: screen.act.paste,
            }),
            ...editorToolActions({
              locked: !screen.editable,
              counting,
              onCount: counter.qc.toggle,
              neubauer: chamber.shown,
              onNeubauer: chamber.toggle,
              reference: reference.active,
              onReference: toggleReference,
              keyAccepts,
            }),
          }}
          active={active}
          activeKey={active ? labels.indexOf(active) + 1 : 0}
          onBack={onBack}
        />
        {!screen.fullscreen && banner}
        <div className="ed-canvas">
          <EditorCanvas
            project={project}
            image={image}
            url={url}
            labels={labels}
            shapes={shapes}
            screen={screen}
            counter={counter}
            filter={display.filter}
            narrow={width > 0 && width < NAV_NAME_MIN_WIDTH}
            nav={{ index, count: photos.length, onStep: step }}
            renderOverlay={chamber.renderOverlay}
            fullscreenBanner={banner}
          />
          {display.defs}
        </div>
      </div>
      {marks ? (
        <div className="ed-reference-side">
          {reference.panel({
            selectedMarkId: screen.selectedId,
            onSelect: (id) => {
              screen.setSelectedId(id);
              screen.setTool('select');
            },
            activeLabel: screen.activeId,
            onActiveLabel: screen.setActiveId,
            onNavigate,
          })}
          {chamber.panel && <div className="ed-reference-chamber">{chamber.panel}</div>}
        </div>
      ) : (
        <EditorSidePanel analysisId={analysis.id} image={image} live={live} labels={labels} screen={screen} neubauer={chamber.panel} />
      )}
      {counter.setup}
    </div>
  );
}
