import { describe, expect, it } from 'vitest';
import { marks } from '../testProject.testkit';
import type { Project, ProjectDocument } from '../types';
import { diffProjects } from './diff';
import { analysis, det, image, MUERTA, project, VIVA } from './fixtures.testkit';

const doc = (over: Partial<ProjectDocument> = {}): ProjectDocument => ({
  id: 'doc_1',
  name: 'Smith 2020.pdf',
  sizeBytes: 10,
  addedAt: 0,
  status: 'pending',
  ...over,
});
const training = (n: number, perImage = 0) =>
  Array.from({ length: n }, (_, i) => ({ id: `img_${i}`, name: `${i}.png`, width: 10, height: 10, addedAt: 0, marks: marks(VIVA.id, perImage) }));

describe('diffProjects', () => {
  it.each<{ name: string; before: Partial<Project>; after: Partial<Project>; want: unknown[] }>([
    { name: 'no change', before: {}, after: {}, want: [] },
    { name: 'name', before: {}, after: { name: 'Otro' }, want: [{ text: 'El proyecto pasó a llamarse «Otro»' }] },
    {
      name: 'description and model',
      before: {},
      after: { description: 'x', model: 'gemini-2.5-flash-lite' },
      want: [
        { text: 'Se actualizó la descripción del proyecto', key: 'description' },
        { text: 'IA del proyecto: Gemini 3.8 Flash → Gemini 2.5 Flash Lite' },
      ],
    },
    {
      name: 'detection mode',
      before: {},
      after: { detectionMode: 'hybrid' },
      want: [{ text: 'Modo de detección: híbrido (Cellpose detecta, la IA clasifica)' }],
    },
    {
      name: 'calibration as the script writes it',
      before: {},
      after: { pixelSizeUm: 0.325 },
      want: [{ text: 'Calibración del proyecto: 0.325 µm/píxel' }],
    },
    { name: 'calibration removed', before: { pixelSizeUm: 1.5 }, after: {}, want: [{ text: 'Se quitó la calibración del proyecto' }] },
    {
      name: 'the same tiling with its keys in another order',
      before: { tiling: { mode: 'auto', tileSize: 1536, overlap: 0.15 } },
      after: { tiling: { overlap: 0.15, tileSize: 1536, mode: 'auto' } as Project['tiling'] },
      want: [],
    },
    {
      name: 'tiling set',
      before: {},
      after: { tiling: { mode: 'fixed', tileSize: 1024, overlap: 0.2 } },
      want: [{ text: 'Mosaicos: siempre, 1024 px, superposición 20 %', key: 'tiling' }],
    },
    { name: 'tiling removed', before: { tiling: { mode: 'off', tileSize: 1, overlap: 0 } }, after: {}, want: [] },
    { name: 'empty data fields', before: {}, after: { metaFields: [] }, want: [] },
    {
      name: 'data fields emptied',
      before: { metaFields: ['Dosis'] },
      after: { metaFields: [] },
      want: [{ text: 'Datos por imagen: ninguno', key: 'metaFields' }],
    },
    {
      name: 'labels renamed, described, added and deleted',
      before: { labels: [VIVA, MUERTA] },
      after: {
        labels: [
          { ...VIVA, name: 'Vivas', description: '  Núcleo azul claro ' },
          { id: 'l_mit', name: 'Mitosis', color: '#fff', description: ' dos núcleos ' },
        ],
      },
      want: [
        { text: 'La etiqueta «Viva» pasó a llamarse «Vivas»' },
        { text: 'Criterio de «Vivas»: Núcleo azul claro', key: 'labelDesc:l_viva' },
        { text: 'Nueva etiqueta «Mitosis»: dos núcleos' },
        { text: 'Se borró la etiqueta «Muerta»' },
      ],
    },
    { name: 'a description blanked', before: {}, after: { labels: [{ ...VIVA, description: ' ' }, MUERTA] }, want: [] },
    {
      name: 'training counters',
      before: { trainingImages: training(1, 2) },
      after: { trainingImages: training(3, 2) },
      want: [
        { text: 'Imágenes de entrenamiento: 1 → 3', key: 'trainImages', from: 1, to: 3 },
        { text: 'Células de ejemplo marcadas: 2 → 6', key: 'examples', from: 2, to: 6 },
      ],
    },
    {
      name: 'a prompt edit saved as a version logs the version only',
      before: {},
      after: { prompt: { about: 'a', rules: '', versions: [{ id: 'v_1', name: 'v1', createdAt: 0, about: 'a', rules: '' }] } },
      want: [{ text: 'Se guardó la versión del prompt «v1»' }],
    },
    {
      name: 'a prompt edit',
      before: {},
      after: { prompt: { about: '', rules: 'r', versions: [] } },
      want: [{ text: 'Se editó el prompt', key: 'promptDraft' }],
    },
    {
      name: 'documents added, read and removed',
      before: { documents: [doc(), doc({ id: 'doc_2', name: 'b.pdf' })] },
      after: {
        documents: [
          doc({
            status: 'done',
            extraction: {
              authors: ['Smith J'],
              year: 2020,
              title: 'Viabilidad',
              items: [],
              provider: 'gemini',
              model: 'x',
              at: 0,
              usage: { calls: 1, inputTokens: 0, outputTokens: 0 },
            },
          }),
          doc({ id: 'doc_3', name: 'c.pdf' }),
        ],
      },
      want: [
        { text: 'Se leyó con IA: Smith J (2020). Viabilidad. (0 datos extraídos)' },
        { text: 'Se agregó el documento «c.pdf»' },
        { text: 'Se quitó el documento «b.pdf»' },
      ],
    },
  ])('$name', ({ before, after, want }) => {
    expect(diffProjects(project(before), project(after))).toEqual(want);
  });

  it('follows the life of an analysis: launch, corrections, references, end, lock, removal', () => {
    const draft = analysis({ images: [image('img_a', [det('d1'), det('d2')]), image('img_b', [])] });
    const running = analysis({
      ...draft,
      status: 'running',
      provider: 'gemini',
      model: 'gemini-3.8-flash',
      promptVersionName: 'v1',
      exampleCount: 1200,
    });
    expect(diffProjects(project({ analyses: [draft] }), project({ analyses: [running] }))).toEqual([
      { text: 'Se lanzó «Análisis 1»: 2 imágenes · Gemini 3.8 Flash · prompt «v1» · 1200 ejemplos' },
    ]);
    const corrected = analysis({
      ...running,
      status: 'done',
      images: [
        image('img_a', [det('d1', { deleted: true }), det('d2', { labelId: MUERTA.id, aiLabelId: VIVA.id }), det('d3', { source: 'manual' })], {
          reference: { marks: [], complete: true },
        }),
        image('img_b', [], { status: 'error' }),
      ],
      locked: { at: 1, by: 'ana@lab.org' },
    });
    expect(diffProjects(project({ analyses: [running] }), project({ analyses: [corrected] }))).toEqual([
      { text: 'Terminó «Análisis 1»: 1 imagen, 2 células (Viva 1, Muerta 1), 1 con error' },
      { text: 'Se bloqueó «Análisis 1» (solo lectura)' },
      { text: 'Correcciones a mano en «Análisis 1»: 0 → 3', key: 'corrections:a_1', from: 0, to: 3 },
      { text: 'Imágenes con conteo de referencia completo en «Análisis 1»: 0 → 1', key: 'references:a_1', from: 0, to: 1 },
    ]);
    expect(diffProjects(project({ analyses: [corrected, draft] }), project({ analyses: [] }))).toEqual([
      { text: 'Se borró el análisis «Análisis 1»' },
    ]);
  });
});
