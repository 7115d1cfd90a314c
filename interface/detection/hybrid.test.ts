import { describe, expect, it } from 'vitest';
import type { Label } from '../projects/types';
import { TruncatedResponseError } from '../providers/codedError';
import type { ModelPart } from '../providers/types';
import { testProject } from '../projects/testProject.testkit';
import { classificationTask, classifyCandidates, planBatches } from './classify';
import { LocalModelError, type DetectionContext, type SegmentationCandidate } from './context';
import { candidatesFrom, fragmentSentence, segmentationError } from './local';
import { planTiles } from './tiling';

const LABELS: Label[] = [
  { id: 'l_viva', name: 'Viva', color: '', description: '' },
  { id: 'l_muerta', name: 'Muerta', color: '', description: '' },
];

function candidate(id: number, x = (id % 20) / 20, y = Math.floor(id / 20) / 20): SegmentationCandidate {
  return { id, x, y, w: 0.01, h: 0.01, area: 100 };
}

/** The ids a classification request lists, read from its task text. */
function askedIds(parts: readonly ModelPart[]): number[] {
  const task = parts.find((p) => p.kind === 'text' && p.text.startsWith('## Tarea'));
  return task && task.kind === 'text' ? [...task.text.matchAll(/^(\d+): \[/gm)].map((m) => Number(m[1])) : [];
}

function context(answer: (ids: number[], call: number) => string | Error, labels = LABELS) {
  const calls: number[][] = [];
  const ctx = {
    project: testProject({ labels }),
    provider: 'gemini',
    model: 'm',
    about: '',
    rules: '',
    labels,
    crops: [],
    mode: 'hybrid',
    local: { python: 'python3', model: 'cyto3', diameter: 0, useGpu: false },
    tiling: { mode: 'auto', tileSize: 1536, overlap: 0.15 },
    io: {
      callModel: async (_p: string, _m: string, parts: readonly ModelPart[]) => {
        const ids = askedIds(parts);
        calls.push(ids);
        const out = answer(ids, calls.length);
        if (out instanceof Error) throw out;
        return { text: out, usage: { calls: 1, inputTokens: 10, outputTokens: 1 }, model: 'm' };
      },
      numbered: async () => ({ mime: 'image/jpeg', base64: 'n' }),
    },
  } as unknown as DetectionContext;
  return { ctx, calls };
}

const answerAll = (label: string) => (ids: number[]) => JSON.stringify({ cells: ids.map((id) => ({ id, label, confidence: 0.8 })) });

describe('candidates from a segmentation', () => {
  it.each([
    { name: 'one fragment under the floor of 20 px', areas: [10, 30, 100, 100, 120], dropped: 1, kept: [1, 2, 3, 4] },
    { name: 'median 60 still uses the floor', areas: [19, 60, 60], dropped: 1, kept: [1, 2] },
    { name: 'median 1000 gives 150', areas: [149, 150, 1000, 1000], dropped: 1, kept: [1, 2, 3] },
    { name: 'no cells', areas: [], dropped: 0, kept: [] },
  ])('$name', ({ areas, dropped, kept }) => {
    const cells = areas.map((area, i) => ({ x: i * 10, y: 0, w: 5, h: 4, area }));
    const set = candidatesFrom({ width: 200, height: 100, cells });
    expect(set.dropped).toBe(dropped);
    expect(set.candidates.map((c) => c.id)).toEqual(kept);
    if (kept.length) expect(set.candidates[0]).toMatchObject({ w: 0.025, h: 0.04 });
  });

  it.each([
    { n: 1, text: 'Cellpose encontró 1 fragmento muy chico (menos del 15 % del área mediana); no se contó.' },
    { n: 1200, text: 'Cellpose encontró 1.200 fragmentos muy chicos (menos del 15 % del área mediana); no se contaron.' },
  ])('fragment sentence for $n', ({ n, text }) => expect(fragmentSentence(n)).toBe(text));

  it.each([
    { text: 'No se pudo ejecutar Python: No such file or directory', local: true },
    { text: "Cellpose falló: ModuleNotFoundError: No module named 'torch'", local: true },
    { text: 'El modelo local solo funciona en la app de escritorio', local: true },
    { text: 'Cellpose tardó más de 15 minutos', local: false },
  ])('"$text" stops the run: $local', ({ text, local }) => {
    const err = segmentationError(text);
    expect(err instanceof LocalModelError).toBe(local);
    expect(err.message).toBe(text);
  });
});

describe('classification', () => {
  it('250 candidates without tiling go in batches of 120, 120 and 10', async () => {
    const { ctx, calls } = context(answerAll('Viva'));
    const all = Array.from({ length: 250 }, (_, i) => candidate(i + 1));
    const result = await classifyCandidates(ctx, 'img', all, [], undefined);
    expect(calls.map((c) => c.length)).toEqual([120, 120, 10]);
    expect(result.detections).toHaveLength(250);
    expect(result.usage).toEqual({ calls: 3, inputTokens: 30, outputTokens: 3 });
    expect(result.issues).toEqual([]);
  });

  it.each([
    { name: 'exactly 10 % unanswered: done, with the sentence', answered: 108, fails: false },
    { name: 'one more: the image fails', answered: 107, fails: true },
  ])('$name', async ({ answered, fails }) => {
    const { ctx, calls } = context((ids, call) => (call === 1 ? answerAll('Viva')(ids.slice(0, answered)) : 'no sé'));
    const all = Array.from({ length: 120 }, (_, i) => candidate(i + 1));
    const run = classifyCandidates(ctx, 'img', all, [], undefined);
    if (fails) {
      await expect(run).rejects.toThrow(
        'La IA no respondió por 13 de 120 células candidatas, aun después de volver a preguntar. Probá de nuevo esta imagen.',
      );
    } else {
      expect((await run).issues).toEqual(['La IA no clasificó 12 de 120 células candidatas (sin respuesta); no se contaron.']);
    }
    expect(calls[1]).toEqual(all.slice(answered).map((c) => c.id));
  });

  it('reads first answers only, ignores other ids, "ignorar" in any form, and names unknown labels', async () => {
    const text = JSON.stringify({
      cells: [
        { id: 1, label: 'viva', confidence: 0.7 },
        { id: 1, label: 'Muerta' },
        { id: '2', label: '«IGNORAR»' },
        { id: 3, label: 'Ignorár' },
        { id: 4, label: ' Otra ' },
        { id: 99, label: 'Viva' },
      ],
    });
    const { ctx, calls } = context(() => `Claro:\n\`\`\`json\n${text}\n\`\`\``);
    const result = await classifyCandidates(
      ctx,
      'img',
      [1, 2, 3, 4].map((id) => candidate(id)),
      [],
      undefined,
    );
    expect(calls).toHaveLength(1);
    expect(result.detections).toEqual([
      expect.objectContaining({ labelId: 'l_viva', confidence: 0.7, source: 'ai', shape: 'ellipse', x: candidate(1).x }),
    ]);
    expect(result.issues).toEqual(['La IA clasificó 1 candidata con una etiqueta desconocida («Otra»); no se contó.']);
  });

  it('a project label called "Ignorar" wins over the word', async () => {
    const labels = [...LABELS, { id: 'l_ign', name: 'Ignorar', color: '', description: '' }];
    const { ctx } = context(answerAll('ignorar'), labels);
    const result = await classifyCandidates(ctx, 'img', [candidate(1)], [], undefined);
    expect(result.detections.map((d) => d.labelId)).toEqual(['l_ign']);
  });

  it('a cut answer fails the image with its own message', async () => {
    const { ctx } = context(() => new TruncatedResponseError());
    await expect(classifyCandidates(ctx, 'img', [candidate(1)], [], undefined)).rejects.toMatchObject({
      code: 'BAD_RESPONSE',
      message: 'La respuesta se cortó antes de clasificar todas las candidatas. Probá de nuevo.',
    });
  });

  it('no candidates: no request', async () => {
    const { ctx, calls } = context(answerAll('Viva'));
    expect(await classifyCandidates(ctx, 'img', [], [], undefined)).toEqual({
      detections: [],
      usage: { calls: 0, inputTokens: 0, outputTokens: 0 },
      issues: [],
    });
    expect(calls).toEqual([]);
  });
});

describe('batches on a cut image', () => {
  it('each candidate goes to the view of the nearest tile centre, once', () => {
    const tiles = planTiles(3000, 2000);
    const inOverlap = { id: 1, x: 1200 / 3000, y: 0.1, w: 0.01, h: 0.01, area: 1 };
    const farRight = { id: 2, x: 0.95, y: 0.9, w: 0.01, h: 0.01, area: 1 };
    const batches = planBatches([farRight, inOverlap], tiles, { width: 3000, height: 2000 });
    expect(batches.map((b) => [b.tile?.index, b.candidates.map((c) => c.id)])).toEqual([
      [1, [1]],
      [5, [2]],
    ]);
    expect(classificationTask(batches[0])).toContain(`1: [${Math.round(((0.1 * 2000) / 1536) * 1000)}, ${Math.round(((1200 - 732) / 1536) * 1000)},`);
  });
});
