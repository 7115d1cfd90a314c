import { describe, expect, it } from 'vitest';
import type { Label } from '../projects/types';
import type { ModelPart } from '../providers/types';
import { buildDetectionMessage, exampleCropsByLabel } from './message';
import { promptPreviewText, promptSections, tileNote, type TileDescriptor } from './prompt';
import { planTiles } from './tiling';

const LABELS: Label[] = [
  { id: 'l_viva', name: 'Célula viva', color: '#22d3ee', description: '  Redonda, borde nítido. ' },
  { id: 'l_muerta', name: 'Muerta', color: '#e879f9', description: '   ' },
];

const INTRO = `Sos un asistente de análisis de imágenes de microscopía para un laboratorio. Tu tarea es detectar, clasificar y contar células.

## De qué se trata
Linfocitos en sangre periférica.

## Lógica y reglas
Ignorá los eritrocitos.`;

const LABELS_SECTION = `## Etiquetas posibles
- «Célula viva»: Redonda, borde nítido.
- «Muerta»`;

const TASK = `## Tarea
Analizá la última imagen. Detectá cada célula u objeto que corresponda a alguna de las etiquetas y ubicalo con una caja ajustada a su contorno.
Usá solamente los nombres de etiqueta exactos de la lista. Si algo no corresponde a ninguna etiqueta o las reglas dicen ignorarlo, no lo incluyas.
Listá todas las células, una por una, aunque sean cientos: no resumas ni cortes la lista.

Respondé únicamente con JSON válido, sin texto adicional, con esta forma:
{"detections":[{"label":"<nombre exacto>","box_2d":[ymin,xmin,ymax,xmax],"shape":"ellipse","confidence":0.0}]}
Las coordenadas de box_2d son enteros de 0 a 1000 relativos al alto (y) y al ancho (x) de la imagen.
shape es "ellipse" para células redondeadas o "rect" para el resto. confidence va de 0 a 1.`;

const ABOUT = '  Linfocitos en sangre periférica.\n';
const RULES = 'Ignorá los eritrocitos.';

const text = (t: string): ModelPart => ({ kind: 'text', text: t });
const img = (base64: string): ModelPart => ({ kind: 'image', mime: 'image/jpeg', base64 });

// The picture stand-in names what was asked for, so the goldens show which region is sent.
const picture = async (tile: TileDescriptor | undefined) => ({
  mime: 'image/jpeg',
  base64: tile ? `tile-${tile.number}` : 'whole',
});

describe('prompt sections', () => {
  it('match the fixed texts, trimmed, a label without description without colon', () => {
    expect(promptSections(ABOUT, RULES, LABELS)).toEqual({ intro: INTRO, labelsSection: LABELS_SECTION, task: TASK });
  });

  it('blank texts read "(sin completar)" under both headings', () => {
    expect(promptSections(' ', '\n', []).intro).toBe(
      'Sos un asistente de análisis de imágenes de microscopía para un laboratorio. Tu tarea es detectar, clasificar y contar células.\n\n' +
        '## De qué se trata\n(sin completar)\n\n## Lógica y reglas\n(sin completar)',
    );
  });

  it('the preview shows the crops that would be sent, at most five', () => {
    const preview = promptPreviewText(ABOUT, RULES, [...LABELS, { ...LABELS[1], id: 'l_x', name: 'Otra' }], [7, 1, 0]);
    expect(preview).toBe(
      `${INTRO}\n\n${LABELS_SECTION}\n- «Otra»\n\n## Ejemplos marcados a mano\n` +
        'Ejemplos de «Célula viva»: [5 recortes de imagen]\nEjemplos de «Muerta»: [1 recorte de imagen]\n' +
        `Ejemplos de «Otra»: (sin ejemplos)\n\n${TASK}\n\n[Imagen a analizar]`,
    );
  });
});

describe('detection message', () => {
  it('without examples: intro and labels, task, caption, whole image', async () => {
    const parts = await buildDetectionMessage({ about: ABOUT, rules: RULES, labels: LABELS, crops: [], picture });
    expect(parts).toEqual([text(`${INTRO}\n\n${LABELS_SECTION}`), text(TASK), text('Imagen a analizar:'), img('whole')]);
  });

  it('with examples: header, each offered label with its crops; other labels left out', async () => {
    const crops = [
      {
        labelId: 'l_viva',
        crops: [
          { mime: 'image/jpeg', base64: 'v1' },
          { mime: 'image/jpeg', base64: 'v2' },
        ],
      },
      { labelId: 'l_muerta', crops: [] },
      { labelId: 'l_borrada', crops: [{ mime: 'image/jpeg', base64: 'b1' }] },
    ];
    const parts = await buildDetectionMessage({ about: ABOUT, rules: RULES, labels: LABELS, crops, picture });
    expect(parts).toEqual([
      text(`${INTRO}\n\n${LABELS_SECTION}`),
      text('## Ejemplos marcados a mano\nRecortes de células que el usuario etiquetó, agrupados por etiqueta:'),
      text('Ejemplos de «Célula viva»:'),
      img('v1'),
      img('v2'),
      text(TASK),
      text('Imagen a analizar:'),
      img('whole'),
    ]);
  });

  it('a header is never sent without an example under it', async () => {
    const crops = [{ labelId: 'l_borrada', crops: [{ mime: 'image/jpeg', base64: 'b1' }] }];
    const parts = await buildDetectionMessage({ about: ABOUT, rules: RULES, labels: LABELS, crops, picture });
    expect(parts.map((p) => (p.kind === 'text' ? p.text : p.kind))).not.toContain(
      '## Ejemplos marcados a mano\nRecortes de células que el usuario etiquetó, agrupados por etiqueta:',
    );
  });

  it('a tile of a cut image brings its note before the caption and sends the tile', async () => {
    const tiles = planTiles(3000, 2000);
    const tile = { ...tiles[4], number: 5, count: 6, imageW: 3000, imageH: 2000 };
    const parts = await buildDetectionMessage({ about: ABOUT, rules: RULES, labels: LABELS, crops: [], tile, picture });
    expect(parts).toEqual([
      text(`${INTRO}\n\n${LABELS_SECTION}`),
      text(TASK),
      text(
        'La imagen a analizar es el mosaico 5 de 6 de una foto más grande, a resolución completa. Las coordenadas van relativas a este mosaico. ' +
          'Los bordes superior, derecho, izquierdo son costuras con otros mosaicos: ahí reportá también las células cortadas (se resuelven después con los vecinos). ' +
          'Los bordes inferior son el borde real de la foto: ahí aplicá las reglas sobre células cortadas por el borde.',
      ),
      text('Imagen a analizar:'),
      img('tile-5'),
    ]);
  });

  it('a one-tile plan sends the whole image without a note', async () => {
    const [only] = planTiles(800, 600);
    const tile = { ...only, number: 1, count: 1, imageW: 800, imageH: 600 };
    const parts = await buildDetectionMessage({ about: ABOUT, rules: RULES, labels: LABELS, crops: [], tile, picture });
    expect(parts.at(-1)).toEqual(img('whole'));
    expect(parts).toHaveLength(4);
  });
});

describe('tile note', () => {
  const grid = planTiles(5000, 4000, { mode: 'auto', tileSize: 1536, overlap: 0.15 }).filter((t) => t.row < 3 && t.col < 3);
  const describe3x3 = (row: number, col: number) => {
    const t = grid.find((g) => g.row === row && g.col === col)!;
    return tileNote({ ...t, number: t.index + 1, count: 9, imageW: 5000, imageH: 4000 });
  };

  it.each([
    { name: 'middle: four seams, no real edge', row: 1, col: 1, seams: 'superior, derecho, inferior, izquierdo', edges: null },
    { name: 'top-left', row: 0, col: 0, seams: 'derecho, inferior', edges: 'superior, izquierdo' },
  ])('$name', ({ row, col, seams, edges }) => {
    const note = describe3x3(row, col);
    expect(note).toContain(`Los bordes ${seams} son costuras`);
    if (edges)
      expect(note).toMatch(
        new RegExp(`Los bordes ${edges} son el borde real de la foto: ahí aplicá las reglas sobre células cortadas por el borde\\.$`),
      );
    else expect(note).not.toContain('borde real');
  });
});

describe('example crops', () => {
  const example = (markId: string, labelId: string) => ({ markId, imageId: 'img_a', labelId, shape: 'rect' as const, x: 0, y: 0, w: 0.1, h: 0.1 });

  it('groups per label in label order; a failed crop is reported, not hidden', async () => {
    const result = await exampleCropsByLabel(
      LABELS,
      [example('m_1', 'l_muerta'), example('m_2', 'l_viva'), example('m_bad', 'l_viva'), example('m_3', 'l_gone')],
      async (e) => {
        if (e.markId === 'm_bad') throw new Error('sin archivo');
        return { mime: 'image/jpeg', base64: e.markId };
      },
    );
    expect(result.groups).toEqual([
      { labelId: 'l_viva', crops: [{ mime: 'image/jpeg', base64: 'm_2' }] },
      { labelId: 'l_muerta', crops: [{ mime: 'image/jpeg', base64: 'm_1' }] },
    ]);
    expect(result.failed.map((e) => e.markId)).toEqual(['m_bad']);
  });
});
