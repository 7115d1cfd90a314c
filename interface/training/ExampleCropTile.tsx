import type { CSSProperties } from 'react';
import type { ExampleMark, Label, TrainingImage } from '../projects/types';
import { useImageUrl } from '../images/useImageUrl';
import { DropdownMenu, type MenuEntry } from '../ground/kit/DropdownMenu';
import { Icon } from '../ground/kit/Icon';

export const EXAMPLE_TILE_PX = 104;
/** The window around a mark, as a multiple of its longer side. */
const CONTEXT = 1.6;

/** Where the stored picture sits under a tile so that the mark shows centred, with some of its surroundings. */
export function cropLayout(mark: ExampleMark, image: Pick<TrainingImage, 'width' | 'height'>, tile = EXAMPLE_TILE_PX) {
  const w = mark.w * image.width;
  const h = mark.h * image.height;
  const u = CONTEXT * Math.max(w, h, 1);
  const p = tile / u;
  const cx = (mark.x + mark.w / 2) * image.width;
  const cy = (mark.y + mark.h / 2) * image.height;
  return {
    size: { width: image.width * p, height: image.height * p },
    offset: { x: -(cx - u / 2) * p, y: -(cy - u / 2) * p },
    mark: { width: w * p, height: h * p },
  };
}

interface Props {
  projectId: string;
  image: TrainingImage;
  mark: ExampleMark;
  label: Label;
  labels: readonly Label[];
  filter?: string;
  onOpen: () => void;
  onMove: (labelId: string) => void;
  onDelete: () => void;
}

export function ExampleCropTile({ projectId, image, mark, label, labels, filter, onOpen, onMove, onDelete }: Props) {
  const url = useImageUrl(projectId, image.id);
  const crop = cropLayout(mark, image);
  const others = labels.filter((l) => l.id !== label.id);
  const items: MenuEntry[] = others.map((l) => ({ label: `Mover a «${l.name}»`, onSelect: () => onMove(l.id) }));
  const picture: CSSProperties = {
    position: 'absolute',
    inset: 0,
    backgroundColor: '#000',
    backgroundImage: url ? `url("${url}")` : undefined,
    backgroundRepeat: 'no-repeat',
    backgroundSize: `${crop.size.width}px ${crop.size.height}px`,
    backgroundPosition: `${crop.offset.x}px ${crop.offset.y}px`,
    filter,
  };
  return (
    <div className="tr-tile" title={mark.note ? `${image.name} · ${mark.note}` : image.name}>
      <button type="button" className="tr-tile-open" aria-label={`Abrir en Anotar: ${image.name}`} onClick={onOpen}>
        <div style={picture} />
        <div
          className="tr-tile-mark"
          style={{ width: crop.mark.width, height: crop.mark.height, borderColor: label.color, borderRadius: mark.shape === 'ellipse' ? '50%' : 2 }}
        />
        {mark.note && <div className="tr-tile-note ellipsis">{mark.note}</div>}
      </button>
      <div className="tr-tile-actions">
        <DropdownMenu
          align="right"
          items={items}
          header={others.length === 0 ? <div className="menu-head">No hay otra etiqueta a la que reasignar.</div> : undefined}
          trigger={(toggle) => (
            <button type="button" className="btn btn-icon tr-tile-btn" title="Reasignar etiqueta" onClick={toggle}>
              <Icon name="compare" size={13} />
            </button>
          )}
        />
        <button type="button" className="btn btn-icon tr-tile-btn" title="Eliminar ejemplo" onClick={onDelete}>
          <Icon name="trash" size={13} />
        </button>
      </div>
    </div>
  );
}
