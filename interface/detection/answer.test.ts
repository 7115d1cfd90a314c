import { describe, expect, it } from 'vitest';
import { CodedError } from '../providers/codedError';
import type { Label } from '../projects/types';
import {
  findDetectionList,
  issueMessages,
  mergeIssueCounts,
  newIssueCounts,
  normalizeLabelName,
  parseDetections,
  readBox,
  sentImageSize,
  type IssueCounts,
} from './answer';
import { readClassification } from './classify';

const label = (id: string, name: string): Label => ({ id, name, color: '#000000', description: '' });
const LABELS = [label('l_viva', 'Célula Viva'), label('l_muerta', 'Muerta')];
const item = (extra: Record<string, unknown> = {}) => ({ label: 'Muerta', box_2d: [100, 200, 300, 400], ...extra });
const body = JSON.stringify({ detections: [item()] });

function refusal(run: () => unknown): { code: string; message: string } {
  try {
    run();
  } catch (e) {
    expect(e).toBeInstanceOf(CodedError);
    return { code: (e as CodedError).code, message: (e as CodedError).message };
  }
  throw new Error('expected a refusal');
}

describe('parseDetections: answer text', () => {
  it.each([
    { name: 'bare JSON', text: body },
    { name: 'fenced as a json code block', text: '```json\n' + body + '\n```' },
    { name: 'fence tag in capitals', text: '```JSON ' + body + '```  ' },
    { name: 'fence without a tag', text: '```\n' + body + '\n```' },
    { name: 'preceded by prose', text: 'Aquí están las células:\n' + body },
    { name: 'followed by prose (second attempt)', text: body + '\nEspero que sirva.' },
    { name: 'fenced, prose before and after', text: 'Resultado:\n```json\n' + body + '\n```\nListo.' },
  ])('$name parses as if bare', ({ text }) => {
    const { detections } = parseDetections(text, LABELS);
    expect(detections).toHaveLength(1);
    expect(detections[0]).toMatchObject({ labelId: 'l_muerta', source: 'ai', shape: 'ellipse' });
    expect(detections[0].x).toBeCloseTo(0.2);
    expect(detections[0].y).toBeCloseTo(0.1);
    expect(detections[0].w).toBeCloseTo(0.2);
    expect(detections[0].h).toBeCloseTo(0.2);
    expect(detections[0].id).toMatch(/^d_/);
  });

  it.each([
    { name: 'cut in the middle of the list', text: '{"detections":[{"label":"Muerta","box_2d":[1,2,3,4]},{"label":"Mu' },
    { name: 'bare array cut inside a box', text: '[{"label":"Muerta","box_2d":[100,200,300,400]},{"label":"Muerta","box_2d":[5,6' },
    { name: 'prose only', text: 'No encontré células en la imagen.' },
    { name: 'empty text', text: '   ' },
  ])('$name is refused as not valid JSON', ({ text }) => {
    expect(refusal(() => parseDetections(text, LABELS))).toEqual({
      code: 'BAD_RESPONSE',
      message: 'La respuesta del modelo no es JSON válido',
    });
  });

  it.each([
    { name: 'a number', text: '42', message: 'La respuesta del modelo no trae una lista de detecciones reconocible' },
    {
      name: 'a list two objects deep',
      text: '{"a":{"b":{"detections":[]}}}',
      message: 'La respuesta del modelo no trae una lista de detecciones reconocible',
    },
    {
      name: 'three items without coordinates',
      text: '[{"label":"Muerta"},{"label":"Muerta"},{"label":"Muerta"}]',
      message: 'La respuesta del modelo no trae coordenadas reconocibles (3 detecciones sin box_2d)',
    },
    {
      name: 'one item without coordinates',
      text: '[{"label":"Muerta","box_2d":[1,2,3]}]',
      message: 'La respuesta del modelo no trae coordenadas reconocibles (1 detección sin box_2d)',
    },
    {
      name: 'a thousand items without coordinates',
      text: JSON.stringify(Array.from({ length: 1000 }, () => ({ label: 'x' }))),
      message: 'La respuesta del modelo no trae coordenadas reconocibles (1.000 detecciones sin box_2d)',
    },
  ])('$name is refused', ({ text, message }) => {
    expect(refusal(() => parseDetections(text, LABELS))).toEqual({ code: 'BAD_RESPONSE', message });
  });

  it('an empty detections list gives nothing and no sentence', () => {
    const { detections, stats } = parseDetections('{"detections": []}', LABELS);
    expect(detections).toEqual([]);
    expect(stats).toEqual(newIssueCounts());
    expect(issueMessages(stats)).toEqual([]);
  });

  it('one of three items without coordinates is counted, the others read', () => {
    const text = JSON.stringify([item(), { label: 'Muerta' }, item({ box_2d: [500, 500, 600, 600] })]);
    const { detections, stats } = parseDetections(text, LABELS);
    expect(detections).toHaveLength(2);
    expect(stats.badBox).toBe(1);
    expect(issueMessages(stats)).toEqual(['La IA devolvió 1 detección sin coordenadas válidas; no se contó.']);
  });
});

describe('parseDetections: scale, clamping and drops', () => {
  const one = (box: unknown[], size?: { width: number; height: number }) =>
    parseDetections(JSON.stringify([{ label: 'Muerta', box_2d: box }]), LABELS, size);

  it.each([
    { name: 'largest 0.9 read as fractions', box: [0.1, 0.2, 0.9, 0.5], size: undefined, want: { x: 0.2, y: 0.1, w: 0.3, h: 0.8 } },
    { name: 'largest 1.5 still fractions', box: [0.5, 0, 1.5, 1], size: undefined, want: { x: 0, y: 0.5, w: 1, h: 0.5 } },
    {
      name: 'largest 1010 on the prompt scale, clamped to the edge',
      box: [500, 800, 1010, 1000],
      size: undefined,
      want: { x: 0.8, y: 0.5, w: 0.2, h: 0.5 },
    },
    { name: 'negative start clamped to 0', box: [-20, -5, 100, 100], size: undefined, want: { x: 0, y: 0, w: 0.1, h: 0.1 } },
    { name: 'pairs given the wrong way round', box: [300, 400, 100, 200], size: undefined, want: { x: 0.2, y: 0.1, w: 0.2, h: 0.2 } },
    {
      name: 'largest 1400 as pixels of a 3000 × 2000 image sent as 1536 × 1024',
      box: [512, 768, 1024, 1400],
      size: sentImageSize(3000, 2000),
      want: { x: 0.5, y: 0.5, w: (1400 - 768) / 1536, h: 0.5 },
    },
  ])('$name', ({ box, size, want }) => {
    const { detections, stats } = one(box, size);
    expect(stats).toEqual(newIssueCounts());
    expect(detections).toHaveLength(1);
    for (const key of ['x', 'y', 'w', 'h'] as const) expect(detections[0][key]).toBeCloseTo(want[key], 9);
  });

  it('pixels without a known size stay on the prompt scale and count every box read', () => {
    const text = JSON.stringify([item({ box_2d: [0, 0, 500, 1400] }), item({ box_2d: [0, 0, 500, 500] }), { label: 'Muerta' }]);
    const { detections, stats } = parseDetections(text, LABELS);
    expect(stats.unknownScale).toBe(2);
    expect(detections.map((d) => d.w)).toEqual([1, 0.5]);
    expect(issueMessages(stats)).toContain(
      'La IA devolvió coordenadas fuera de la escala 0–1000 y no se pudo saber en qué escala estaban: revisá que las cajas estén bien ubicadas.',
    );
  });

  it.each([
    { name: '1 unit wide is tiny', box: [100, 100, 200, 101], counter: 'tiny' },
    { name: '1 unit high is tiny', box: [100, 100, 101, 200], counter: 'tiny' },
    { name: 'sliver left after clamping is tiny', box: [100, 999, 200, 1010], counter: 'tiny' },
    { name: 'wholly right of the picture', box: [100, 1000, 200, 1010], counter: 'outside' },
    { name: 'wholly above the picture', box: [-50, 100, 0, 200], counter: 'outside' },
  ])('$name', ({ box, counter }) => {
    const { detections, stats } = one(box);
    expect(detections).toEqual([]);
    expect(stats[counter as 'tiny' | 'outside']).toBe(1);
  });

  it('2 units wide on the prompt scale is kept', () => {
    expect(one([100, 100, 200, 102]).detections).toHaveLength(1);
  });
});

describe('parseDetections: labels, confidence and shape', () => {
  it.each([
    { name: 'lower case without accents', text: 'celula viva', want: 'l_viva' },
    { name: 'between guillemets', text: '«Célula Viva»', want: 'l_viva' },
    { name: 'between quotes with spaces', text: ' "MUERTA" ', want: 'l_muerta' },
    { name: 'label under class', key: 'class', text: 'muerta', want: 'l_muerta' },
    { name: 'label under category', key: 'category', text: 'Muerta', want: 'l_muerta' },
  ])('$name matches', ({ key = 'label', text, want }) => {
    const { detections } = parseDetections(JSON.stringify([{ [key]: text, box_2d: [1, 1, 500, 500] }]), LABELS);
    expect(detections.map((d) => d.labelId)).toEqual([want]);
  });

  it('the later of two labels with the same key wins', () => {
    const labels = [label('l_1', 'Viva'), label('l_2', 'VIVA')];
    expect(parseDetections('[{"label":"viva","box_2d":[1,1,500,500]}]', labels).detections[0].labelId).toBe('l_2');
  });

  it.each([
    {
      name: 'one unknown name, as written and trimmed',
      items: [item({ label: '  Núcleo raro ' })],
      want: 'La IA devolvió 1 detección con una etiqueta desconocida («Núcleo raro»); no se contó.',
    },
    {
      name: 'repeated names listed once, missing names counted without a name',
      items: [item({ label: 'A' }), item({ label: 'A' }), item({ label: undefined })],
      want: 'La IA devolvió 3 detecciones con etiquetas desconocidas («A»); no se contaron.',
    },
    {
      name: 'five names show three and an ellipsis',
      items: ['A', 'B', 'C', 'D', 'E'].map((l) => item({ label: l })),
      want: 'La IA devolvió 5 detecciones con etiquetas desconocidas («A», «B», «C»…); no se contaron.',
    },
  ])('$name', ({ items, want }) => {
    const { detections, stats } = parseDetections(JSON.stringify(items), LABELS);
    expect(detections).toEqual([]);
    expect(issueMessages(stats)).toEqual([want]);
  });

  it.each([
    { name: 'confidence as a string is absent', extra: { confidence: '0.9' }, want: undefined },
    { name: 'confidence of 0 stays', extra: { confidence: 0 }, want: 0 },
  ])('$name', ({ extra, want }) => {
    const [d] = parseDetections(JSON.stringify([item(extra)]), LABELS).detections;
    expect(d.confidence).toBe(want);
    expect('confidence' in d).toBe(want !== undefined);
  });

  it.each([
    { name: 'rect', shape: 'rect', want: 'rect' },
    { name: 'Rect in capitals', shape: 'Rect', want: 'ellipse' },
    { name: 'rectangle', shape: 'rectangle', want: 'ellipse' },
    { name: 'no shape', shape: undefined, want: 'ellipse' },
  ])('shape $name gives $want', ({ shape, want }) => {
    expect(parseDetections(JSON.stringify([item({ shape })]), LABELS).detections[0].shape).toBe(want);
  });
});

describe('findDetectionList', () => {
  const list = [{ a: 1 }];
  it.each([
    { name: 'a bare array', value: list, want: list },
    { name: 'cells key', value: { note: 'x', cells: list }, want: list },
    { name: 'accented capitalised key for cells', value: { Células: list, other: [] }, want: list },
    { name: 'known key wins over an earlier array', value: { extra: [1], results: list }, want: list },
    { name: 'first known key in the answer order', value: { boxes: [2], detections: list }, want: [2] },
    { name: 'one array under any other key', value: { lista: list, n: 3 }, want: list },
    { name: 'one inner object holding detections', value: { respuesta: { detections: list }, n: 1 }, want: list },
    { name: 'single detection object', value: { label: 'A', bbox: [1, 2, 3, 4] }, want: [{ label: 'A', bbox: [1, 2, 3, 4] }] },
    { name: 'two unknown arrays', value: { a: [1], b: [2] }, want: null },
    { name: 'two inner objects', value: { a: {}, b: {} }, want: null },
    { name: 'list two objects deep', value: { a: { b: { detections: list } } }, want: null },
    { name: 'label with a null box', value: { label: 'A', box_2d: null }, want: null },
    { name: 'a string', value: 'hola', want: null },
    { name: 'null', value: null, want: null },
  ])('$name', ({ value, want }) => {
    expect(findDetectionList(value)).toEqual(want);
  });

  it('a single object with label and box_2d becomes one detection', () => {
    const { detections } = parseDetections('{"label":"Muerta","box_2d":[0,0,500,500]}', LABELS);
    expect(detections).toHaveLength(1);
  });
});

describe('readBox', () => {
  it.each([
    { name: 'box_2d array', item: { box_2d: [1, 2, 3, 4] }, want: [1, 2, 3, 4] },
    { name: 'box_2d before bbox', item: { box_2d: [1, 2, 3, 4], bbox: [9, 9, 9, 9] }, want: [1, 2, 3, 4] },
    { name: 'box2d numeric strings', item: { box2d: ['1', ' 2.5', '3', '4'] }, want: [1, 2.5, 3, 4] },
    { name: 'named fields in box', item: { box: { xmin: 2, ymin: 1, xmax: 4, ymax: 3 } }, want: [1, 2, 3, 4] },
    { name: 'named fields on the item', item: { ymin: 1, xmin: 2, ymax: 3, xmax: 4 }, want: [1, 2, 3, 4] },
    { name: 'array of five', item: { box_2d: [1, 2, 3, 4, 5] }, want: null },
    { name: 'a null element', item: { box_2d: [1, null, 3, 4] }, want: null },
    { name: 'a blank string', item: { box_2d: [1, '', 3, 4] }, want: null },
    { name: 'a boolean', item: { box_2d: [1, true, 3, 4] }, want: null },
    { name: 'a word', item: { box_2d: [1, 'dos', 3, 4] }, want: null },
    { name: 'a missing field', item: { ymin: 1, xmin: 2, ymax: 3 }, want: null },
    { name: 'box that is a string', item: { box: '1,2,3,4' }, want: null },
    { name: 'no box at all', item: { label: 'A' }, want: null },
  ])('$name', ({ item: value, want }) => {
    expect(readBox(value)).toEqual(want);
  });
});

describe('labels, sizes and counters', () => {
  it.each([
    { name: 'accents and case', text: 'ÉRITROCITO Ñandú', want: 'eritrocito nandu' },
    { name: 'guillemets, quotes and apostrophes', text: ' «l\'"x"» ', want: 'lx' },
    { name: 'plain', text: 'abc', want: 'abc' },
  ])('normalizeLabelName: $name', ({ text, want }) => {
    expect(normalizeLabelName(text)).toBe(want);
  });

  it.each([
    { name: 'landscape above the limit', w: 3000, h: 2000, want: { width: 1536, height: 1024 } },
    { name: 'small image unchanged', w: 800, h: 600, want: { width: 800, height: 600 } },
    { name: 'extreme strip keeps one pixel', w: 100000, h: 10, want: { width: 1536, height: 1 } },
    { name: 'exactly the limit', w: 1536, h: 1536, want: { width: 1536, height: 1536 } },
  ])('sentImageSize: $name', ({ w, h, want }) => {
    expect(sentImageSize(w, h)).toEqual(want);
  });

  it('mergeIssueCounts adds numbers and appends missing names', () => {
    const into: IssueCounts = { unknownLabel: 2, unknownNames: ['A'], badBox: 1, tiny: 0, outside: 1, unknownScale: 0, overLimit: 0 };
    const from: IssueCounts = { unknownLabel: 3, unknownNames: ['B', 'A', 'C'], badBox: 0, tiny: 2, outside: 1, unknownScale: 4, overLimit: 7 };
    expect(mergeIssueCounts(into, from)).toEqual({
      unknownLabel: 5,
      unknownNames: ['A', 'B', 'C'],
      badBox: 1,
      tiny: 2,
      outside: 2,
      unknownScale: 4,
      overLimit: 7,
    });
  });

  it('issueMessages keeps the fixed order and plural forms', () => {
    const counts: IssueCounts = { unknownLabel: 2, unknownNames: [], badBox: 2, tiny: 1, outside: 1500, unknownScale: 1, overLimit: 0 };
    expect(issueMessages(counts)).toEqual([
      'La IA devolvió 2 detecciones con etiquetas desconocidas; no se contaron.',
      'La IA devolvió 2 detecciones sin coordenadas válidas; no se contaron.',
      '1 detección con una caja demasiado chica (casi un punto); no se contó.',
      '1.500 detecciones fuera de la imagen; no se contaron.',
      'La IA devolvió coordenadas fuera de la escala 0–1000 y no se pudo saber en qué escala estaban: revisá que las cajas estén bien ubicadas.',
    ]);
  });
});

describe('confidences read from answers are kept as the model gave them', () => {
  // Written into the answer's text as it stands: 1e999 is a JSON number that no double holds.
  it.each([
    { name: 'in range', given: '0.42', want: 0.42 },
    { name: 'above 1', given: '1.3', want: 1.3 },
    { name: 'below 0', given: '-0.2', want: -0.2 },
    { name: 'a text', given: '"0.8"', want: undefined },
    { name: 'null', given: 'null', want: undefined },
    { name: 'too large for a double', given: '1e999', want: undefined },
  ])('$name', ({ given, want }) => {
    const answer = JSON.stringify({ detections: [item({ confidence: 'C' })] }).replace('"C"', given);
    const [detection] = parseDetections(answer, LABELS).detections;
    expect(detection.confidence).toBe(want);
    const [cell] = readClassification(`{"cells":[{"id":1,"label":"Muerta","confidence":${given}}]}`);
    expect(cell.confidence).toBe(want);
  });
});

describe('hostile answers', () => {
  it('reads 40 000 detections in one answer', () => {
    const items = Array.from({ length: 40000 }, (_, i) => item({ box_2d: [i % 900, 10, (i % 900) + 50, 60] }));
    const { detections } = parseDetections(JSON.stringify({ detections: items }), LABELS);
    expect(detections).toHaveLength(40000);
  });

  it('takes at most 40 000 detections from one answer and says how many it left out', () => {
    // A million boxes froze the page and wrote 294 MB into the project; the cut also
    // leaves the unknown names of the items it never reads.
    // Of every eight items: one known label, one unknown name, six without a label.
    const items = Array.from({ length: 100_000 }, (_, i) =>
      i % 8 === 4 ? item() : { label: i % 8 === 0 ? `otra ${i}` : '', box_2d: [10, 10, 60, 60] },
    );
    const { detections, stats } = parseDetections(JSON.stringify({ detections: items }), LABELS);
    expect(detections).toHaveLength(5000);
    expect(stats).toMatchObject({ overLimit: 60_000, unknownLabel: 35_000 });
    expect(stats.unknownNames).toHaveLength(5000);
    expect(stats.unknownNames.slice(0, 2)).toEqual(['otra 0', 'otra 8']);
    expect(issueMessages(stats)).toContain(
      'La IA devolvió más de 40.000 detecciones: se tomaron las primeras 40.000 y 60.000 detecciones no se contaron.',
    );
    expect(issueMessages({ ...newIssueCounts(), overLimit: 1 })).toEqual([
      'La IA devolvió más de 40.000 detecciones: se tomaron las primeras 40.000 y 1 detección no se contó.',
    ]);
  });

  it.each([
    { name: '20 000 levels of arrays', text: '['.repeat(20000) + ']'.repeat(20000) },
    { name: 'deep inside a fenced answer', text: '```json\n{"detections":' + '['.repeat(200) + ']'.repeat(200) + '}\n```' },
    { name: 'unclosed', text: '{"a":'.repeat(5000) },
  ])('refuses nesting too deep to walk: $name', ({ text }) => {
    expect(refusal(() => parseDetections(text, LABELS))).toEqual({
      code: 'BAD_RESPONSE',
      message: 'La respuesta del modelo tiene más de 128 niveles de anidamiento',
    });
    expect(refusal(() => readClassification(text)).code).toBe('BAD_RESPONSE');
  });
});
