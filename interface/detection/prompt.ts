// The texts a vision model is shown. They are a contract with the model and with the
// answer reader: change a word here only together with the golden tests.

import type { Label } from '../projects/types';
import type { Tile } from './tiling';

export interface PromptSections {
  intro: string;
  labelsSection: string;
  task: string;
}

/** A tile of the plan plus what the tile text needs to name its sides. */
export interface TileDescriptor extends Tile {
  number: number;
  count: number;
  imageW: number;
  imageH: number;
}

const UNFILLED = '(sin completar)';

export const TASK_TEXT = [
  '## Tarea',
  'Analizá la última imagen. Detectá cada célula u objeto que corresponda a alguna de las etiquetas y ubicalo con una caja ajustada a su contorno.',
  'Usá solamente los nombres de etiqueta exactos de la lista. Si algo no corresponde a ninguna etiqueta o las reglas dicen ignorarlo, no lo incluyas.',
  'Listá todas las células, una por una, aunque sean cientos: no resumas ni cortes la lista.',
  '',
  'Respondé únicamente con JSON válido, sin texto adicional, con esta forma:',
  '{"detections":[{"label":"<nombre exacto>","box_2d":[ymin,xmin,ymax,xmax],"shape":"ellipse","confidence":0.0}]}',
  'Las coordenadas de box_2d son enteros de 0 a 1000 relativos al alto (y) y al ancho (x) de la imagen.',
  'shape es "ellipse" para células redondeadas o "rect" para el resto. confidence va de 0 a 1.',
].join('\n');

export const EXAMPLES_HEADER = '## Ejemplos marcados a mano\nRecortes de células que el usuario etiquetó, agrupados por etiqueta:';
export const IMAGE_CAPTION = 'Imagen a analizar:';

function filled(text: string): string {
  const trimmed = text.trim();
  return trimmed === '' ? UNFILLED : trimmed;
}

export function labelsSectionOf(labels: readonly Pick<Label, 'name' | 'description'>[]): string {
  const lines = labels.map((label) => {
    const description = (label.description ?? '').trim();
    return `- «${label.name}»${description ? `: ${description}` : ''}`;
  });
  return ['## Etiquetas posibles', ...lines].join('\n');
}

export function promptSections(about: string, rules: string, labels: readonly Pick<Label, 'name' | 'description'>[]): PromptSections {
  const intro = [
    'Sos un asistente de análisis de imágenes de microscopía para un laboratorio. Tu tarea es detectar, clasificar y contar células.',
    '',
    '## De qué se trata',
    filled(about),
    '',
    '## Lógica y reglas',
    filled(rules),
  ].join('\n');
  return { intro, labelsSection: labelsSectionOf(labels), task: TASK_TEXT };
}

const SIDE_NAMES = ['superior', 'derecho', 'inferior', 'izquierdo'] as const;

export function tileNote(t: TileDescriptor): string {
  // A side is a seam where the tile stops short of the photo's edge.
  const isSeam = [t.y > 0, t.x + t.w < t.imageW, t.y + t.h < t.imageH, t.x > 0];
  const seams = SIDE_NAMES.filter((_, i) => isSeam[i]);
  const edges = SIDE_NAMES.filter((_, i) => !isSeam[i]);
  let text =
    `La imagen a analizar es el mosaico ${t.number} de ${t.count} de una foto más grande, a resolución completa. ` +
    'Las coordenadas van relativas a este mosaico. ';
  if (seams.length > 0) {
    text +=
      `Los bordes ${seams.join(', ')} son costuras con otros mosaicos: ahí reportá también las células cortadas ` +
      '(se resuelven después con los vecinos). ';
  }
  if (edges.length > 0) {
    text += `Los bordes ${edges.join(', ')} son el borde real de la foto: ahí aplicá las reglas sobre células cortadas por el borde.`;
  }
  return text;
}

/** Placeholder of one label's crops in the preview: k = the number that would be sent. */
function cropPlaceholder(k: number): string {
  if (k === 0) return '(sin ejemplos)';
  return k === 1 ? '[1 recorte de imagen]' : `[${k} recortes de imagen]`;
}

/** The whole prompt as one text; `exampleCounts` are the examples per label, in label order. */
export function promptPreviewText(
  about: string,
  rules: string,
  labels: readonly Pick<Label, 'name' | 'description'>[],
  exampleCounts: readonly number[],
): string {
  const { intro, labelsSection, task } = promptSections(about, rules, labels);
  const exampleLines = labels.map((label, i) => `Ejemplos de «${label.name}»: ${cropPlaceholder(Math.min(5, exampleCounts[i] ?? 0))}`);
  return [intro, '', labelsSection, '', '## Ejemplos marcados a mano', ...exampleLines, '', task, '', '[Imagen a analizar]'].join('\n');
}
