import type { Lut } from '../../projects/types';

export interface ColorMapStop {
  pos: number;
  color: [number, number, number];
}

export interface ColorMap {
  id: Lut;
  name: string;
  stops: ColorMapStop[];
}

export type ColorMapTable = [number[], number[], number[]];

export const LUT_SAMPLES = 16;

const stop = (pos: number, r: number, g: number, b: number): ColorMapStop => ({ pos, color: [r, g, b] });

const MAP_LIST: ColorMap[] = [
  { id: 'gray', name: 'Grises', stops: [stop(0, 0, 0, 0), stop(1, 1, 1, 1)] },
  {
    id: 'fire',
    name: 'Fire',
    stops: [stop(0, 0, 0, 0), stop(0.2, 0.3, 0, 0.6), stop(0.4, 0.8, 0, 0.4), stop(0.6, 1, 0.35, 0), stop(0.8, 1, 0.75, 0), stop(1, 1, 1, 1)],
  },
  {
    id: 'inferno',
    name: 'Inferno',
    stops: [stop(0, 0, 0, 0.016), stop(0.25, 0.34, 0.06, 0.43), stop(0.5, 0.73, 0.21, 0.33), stop(0.75, 0.98, 0.55, 0.04), stop(1, 0.99, 1, 0.64)],
  },
  { id: 'red', name: 'Rojo', stops: [stop(0, 0, 0, 0), stop(1, 1, 0, 0)] },
  { id: 'green', name: 'Verde', stops: [stop(0, 0, 0, 0), stop(1, 0, 1, 0)] },
  { id: 'blue', name: 'Azul', stops: [stop(0, 0, 0, 0), stop(1, 0, 0, 1)] },
  { id: 'cyan', name: 'Cian', stops: [stop(0, 0, 0, 0), stop(1, 0, 1, 1)] },
  { id: 'magenta', name: 'Magenta', stops: [stop(0, 0, 0, 0), stop(1, 1, 0, 1)] },
  { id: 'yellow', name: 'Amarillo', stops: [stop(0, 0, 0, 0), stop(1, 1, 1, 0)] },
];

export const COLOR_MAPS: Record<Lut, ColorMap> = Object.fromEntries(MAP_LIST.map((m) => [m.id, m])) as Record<Lut, ColorMap>;

/** Menu order; the "none" entry is the caller's, since it is not a map. */
export const COLOR_MAP_MENU: readonly { id: Lut; name: string }[] = MAP_LIST.map(({ id, name }) => ({ id, name }));

export const NO_COLOR_MAP_LABEL = 'Ninguno';

const clamp01 = (v: number) => (v < 0 ? 0 : v > 1 ? 1 : v);

export function colorMapAt(map: ColorMap, t: number): [number, number, number] {
  const { stops } = map;
  let k = -1;
  for (let i = 1; i < stops.length; i++) {
    if (stops[i].pos >= t) {
      k = i;
      break;
    }
  }
  if (k < 0) return [...stops[stops.length - 1].color];
  const a = stops[k - 1];
  const b = stops[k];
  const span = b.pos - a.pos;
  // Clamped so that a t below the first stop holds the first colour instead of extrapolating.
  const f = span === 0 ? 0 : clamp01((t - a.pos) / span);
  return [0, 1, 2].map((c) => a.color[c] + (b.color[c] - a.color[c]) * f) as [number, number, number];
}

export function colorMapTable(map: ColorMap): ColorMapTable {
  const table: ColorMapTable = [[], [], []];
  for (let i = 0; i < LUT_SAMPLES; i++) {
    const rgb = colorMapAt(map, i / (LUT_SAMPLES - 1));
    for (let c = 0; c < 3; c++) table[c].push(rgb[c]);
  }
  return table;
}

/** Mirrors the SVG table transfer function so the CPU and GPU paths agree. */
export function tableLookup(table: readonly number[], t: number): number {
  const last = table.length - 1;
  const x = clamp01(t) * last;
  const i = Math.min(last - 1, Math.floor(x));
  return table[i] + (table[i + 1] - table[i]) * (x - i);
}

export function colorMapGradient(map: ColorMap): string {
  const parts = map.stops.map(({ pos, color }) => {
    const [r, g, b] = color.map((v) => Math.round(v * 255));
    return `rgb(${r}, ${g}, ${b}) ${Math.round(pos * 100)}%`;
  });
  return `linear-gradient(90deg, ${parts.join(', ')})`;
}

export function findColorMap(id: string | null | undefined): ColorMap | null {
  if (!id) return null;
  return Object.prototype.hasOwnProperty.call(COLOR_MAPS, id) ? COLOR_MAPS[id as Lut] : null;
}
