import { useMemo } from 'react';
import { frac, ImageCanvas, type CanvasShape, type OverlayContext } from '../../images/canvas';
import { DisplayAdjustButton, useDisplayFilter } from '../../images/display';
import { effectivePixelSizeUm } from '../../images/measure';
import { useImageUrl } from '../../images/useImageUrl';
import { tilesFor, type Tile } from '../../detection';
import type { Detection, ExampleMark, ImportedImage, Label, Project } from '../../projects/types';
import { shortTag } from './promptModel';

/** Tags only while they stay readable. */
const TAGS_BELOW = 120;

export interface PromptTestCanvasProps {
  project: Project;
  image: ImportedImage;
  marks: readonly ExampleMark[] | null;
  detections: readonly Detection[] | null;
  showTiles: boolean;
  testing: boolean;
  providerName: string;
}

export function testShapes(labels: readonly Label[], marks: readonly ExampleMark[] | null, detections: readonly Detection[] | null): CanvasShape[] {
  const byId = new Map(labels.map((l) => [l.id, l]));
  const mine: CanvasShape[] = (marks ?? []).map((m) => ({
    id: `mark:${m.id}`,
    shape: m.shape,
    x: m.x,
    y: m.y,
    w: m.w,
    h: m.h,
    color: byId.get(m.labelId)?.color ?? '#fff',
    dashed: true,
    faded: true,
  }));
  const ai: CanvasShape[] = (detections ?? []).map((d) => ({
    id: `ai:${d.id}`,
    shape: d.shape,
    x: d.x,
    y: d.y,
    w: d.w,
    h: d.h,
    color: byId.get(d.labelId)?.color ?? '#fff',
    tag: shortTag(byId.get(d.labelId)?.name ?? ''),
  }));
  return [...mine, ...ai];
}

function TileOutlines({ tiles, image, toScreen }: { tiles: Tile[]; image: ImportedImage; toScreen: OverlayContext['toScreen'] }) {
  return (
    <>
      {tiles.map((t) => {
        const a = toScreen(frac(t.x / image.width, t.y / image.height));
        const b = toScreen(frac((t.x + t.w) / image.width, (t.y + t.h) / image.height));
        return (
          <div key={t.index} className="pt-tile" style={{ left: a.x, top: a.y, width: b.x - a.x, height: b.y - a.y }}>
            <span>{t.index + 1}</span>
          </div>
        );
      })}
    </>
  );
}

export function PromptTestCanvas({ project, image, marks, detections, showTiles, testing, providerName }: PromptTestCanvasProps) {
  const url = useImageUrl(project.id, image.id);
  const display = useDisplayFilter();
  const shapes = useMemo(() => testShapes(project.labels, marks, detections), [project.labels, marks, detections]);
  const tiles = useMemo(() => tilesFor(project, image), [project, image]);
  return (
    <div className="pt-canvas">
      <ImageCanvas
        src={url}
        imgW={image.width}
        imgH={image.height}
        shapes={shapes}
        tool="view"
        fitKey={image.id}
        showTags={shapes.length < TAGS_BELOW}
        imageFilter={display.filter === 'none' ? undefined : display.filter}
        pixelSizeUm={effectivePixelSizeUm(image, project)}
        renderOverlay={showTiles && tiles.length > 1 ? (o) => <TileOutlines tiles={tiles} image={image} toScreen={o.toScreen} /> : undefined}
      >
        <div className="pt-canvas-tools">
          <DisplayAdjustButton url={url} channelNames={image.channelNames} />
        </div>
        {testing && (
          <div className="pt-testing">
            <span className="spinner" /> Analizando con {providerName}…
          </div>
        )}
      </ImageCanvas>
      {display.defs}
    </div>
  );
}
