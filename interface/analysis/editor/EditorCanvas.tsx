import type { ReactNode } from 'react';
import { ImageCanvas, LabelPopover, placeBesideShape, type CanvasShape, type ImageCanvasProps } from '../../images/canvas';
import { effectivePixelSizeUm } from '../../images/measure';
import type { AnalysisImage, Label, Project } from '../../projects/types';
import { Icon } from '../../ground/kit/Icon';
import { TAGS_BELOW } from './editorModel';
import type { useEditorCounter } from './useEditorCounter';
import type { EditorScreen } from './useEditorScreen';

export interface EditorCanvasProps {
  project: Project;
  image: AnalysisImage;
  url: string | null;
  labels: Label[];
  shapes: CanvasShape[];
  screen: EditorScreen;
  counter: Pick<ReturnType<typeof useEditorCounter>, 'canvas' | 'hud'>;
  filter: string;
  narrow: boolean;
  /** Position among the navigable photos (0-based), their count, and the steps. */
  nav: { index: number; count: number; onStep: (by: -1 | 1) => void };
  /** Drawing over the picture: the counting chamber's grid. */
  renderOverlay?: ImageCanvasProps['renderOverlay'];
  /** The banner that sits above the canvas, floating over it in full screen. */
  fullscreenBanner?: ReactNode;
}

export function EditorCanvas({
  project,
  image,
  url,
  labels,
  shapes,
  screen,
  counter,
  filter,
  narrow,
  nav,
  renderOverlay,
  fullscreenBanner,
}: EditorCanvasProps) {
  const c = counter.canvas;
  return (
    <ImageCanvas
      src={url}
      imgW={image.width}
      imgH={image.height}
      shapes={shapes}
      tool={c ? 'point' : screen.editable ? screen.tool : 'view'}
      pointSize={c?.pointSize}
      pointColor={c?.pointColor}
      onPoint={c ? (b) => void c.onPoint(b) : undefined}
      onPointHit={c ? (id) => void c.onPointHit(id) : undefined}
      onPointRemove={c ? (id) => void c.onPointRemove(id) : undefined}
      fullscreen={screen.fullscreen}
      onFullscreenChange={screen.setFullscreen}
      fullscreenHud={
        <>
          {fullscreenBanner && <div className="ed-full-banner">{fullscreenBanner}</div>}
          {counter.hud}
        </>
      }
      selectedId={screen.selectedId}
      onSelect={screen.setSelectedId}
      onCreate={screen.act.create}
      onCommit={screen.act.commit}
      onDrawStart={screen.act.drawStart}
      pending={screen.pending}
      renderPending={(rect, size) => (
        <LabelPopover
          labels={labels}
          activeId={screen.activeId}
          onPick={screen.act.pick}
          onCreate={screen.act.pickByName}
          onCancel={() => screen.setPending(null)}
          style={placeBesideShape(rect, size)}
          withNote={false}
        />
      )}
      fitKey={image.id}
      showTags={shapes.length < TAGS_BELOW}
      imageFilter={filter === 'none' ? undefined : filter}
      pixelSizeUm={effectivePixelSizeUm(image, project)}
      renderOverlay={renderOverlay}
    >
      <div className="tr-nav">
        <button type="button" className="btn btn-ghost btn-icon" title="Imagen anterior (←)" disabled={nav.index <= 0} onClick={() => nav.onStep(-1)}>
          <Icon name="chevronLeft" />
        </button>
        <span className="ellipsis" data-nav-position>
          {nav.index + 1} / {nav.count}
          {!narrow && ` · ${image.name}`}
        </span>
        <button
          type="button"
          className="btn btn-ghost btn-icon"
          title="Imagen siguiente (→)"
          disabled={nav.index < 0 || nav.index >= nav.count - 1}
          onClick={() => nav.onStep(1)}
        >
          <Icon name="chevronRight" />
        </button>
      </div>
    </ImageCanvas>
  );
}
