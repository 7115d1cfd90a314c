// An analysed project made on the spot, for the export tests, the end-to-end tests and the
// benchmark: every count follows from the parameters, so the files can be checked against them.

import type { Analysis, AnalysisImage, Detection, Label, Project } from '../../projects/types';

export const FIXTURE_LABELS: Label[] = [
  { id: 'l_00000000000000a1', name: 'Vivas', color: '#22d3ee', description: '' },
  { id: 'l_00000000000000a2', name: 'Muertas', color: '#0f0', description: '' },
];

export interface FixtureOptions {
  images?: number;
  perImage?: number;
  width?: number;
  height?: number;
  /** µm/px of the project; images with an odd index get their own. */
  pixelSizeUm?: number;
  /** "Condición" A / B and "Réplica" values. */
  meta?: boolean;
  /** Audit entries and a lock without its entry. */
  audit?: boolean;
  /** A complete hand count on the first image. */
  reference?: boolean;
  /** One more image whose analysis failed. */
  failed?: boolean;
  /** Image names, cycled; "{i}" is replaced by the image number. */
  names?: string[];
}

/** Detection j of an image: a deterministic spread of shapes, labels, sources and corrections. */
export function fixtureDetection(i: number, j: number): Detection {
  const dead = j % 3 === 0;
  const d: Detection = {
    id: `d_${i.toString(16).padStart(6, '0')}${j.toString(16).padStart(10, '0')}`,
    shape: j % 2 === 0 ? 'ellipse' : 'rect',
    x: ((j * 37) % 97) / 100,
    y: ((j * 53 + i * 11) % 97) / 100,
    w: 0.02 + (j % 4) * 0.01,
    h: 0.03 + (j % 3) * 0.01,
    labelId: FIXTURE_LABELS[dead ? 1 : 0].id,
    source: j % 7 === 6 ? 'manual' : 'ai',
  };
  if (d.source === 'ai') d.confidence = 0.5 + (j % 5) * 0.1;
  if (j % 11 === 10) d.deleted = true;
  if (j % 13 === 12 && d.source === 'ai') d.aiLabelId = FIXTURE_LABELS[dead ? 0 : 1].id;
  return d;
}

export function fixtureAnalysis(options: FixtureOptions = {}): Analysis {
  const { images: count = 3, perImage = 12, width = 1000, height = 800 } = options;
  const names = options.names ?? ['campo_{i}.png'];
  const images: AnalysisImage[] = [];
  for (let i = 0; i < count; i++) {
    const image: AnalysisImage = {
      id: `img_${(i + 1).toString(16).padStart(16, '0')}`,
      name: names[i % names.length].replace('{i}', String(i + 1)),
      width,
      height,
      status: 'done',
      detections: Array.from({ length: perImage }, (_, j) => fixtureDetection(i, j)),
    };
    if (options.pixelSizeUm && i % 2 === 1) image.pixelSizeUm = options.pixelSizeUm / 2;
    if (options.meta) image.meta = { Condición: i % 2 === 0 ? 'Control' : 'Tratado', Réplica: String(Math.floor(i / 2) + 1) };
    images.push(image);
  }
  if (options.reference && images.length > 0) {
    const first = images[0];
    first.reference = {
      complete: true,
      marks: first.detections
        .filter((d) => !d.deleted && d.source === 'ai')
        .map((d) => ({ id: `ref_${d.id.slice(2)}`, shape: d.shape, x: d.x, y: d.y, w: d.w, h: d.h, labelId: d.labelId })),
    };
  }
  if (options.failed) {
    images.push({ id: 'img_00000000000000ff', name: 'fallida.png', width, height, status: 'error', error: 'El modelo no respondió', detections: [] });
  }
  const analysis: Analysis = {
    id: 'a_00000000000000a1',
    name: 'Lote 1',
    createdAt: Date.UTC(2026, 2, 1),
    status: 'done',
    images,
    provider: 'gemini',
    model: 'gemini-3.8-flash',
    promptVersionName: 'Versión 2',
    promptSnapshot: JSON.stringify({ about: 'Linfocitos en sangre', rules: 'Contar solo células enteras' }),
    labelsSnapshot: FIXTURE_LABELS,
    exampleCount: 4,
    mode: 'cloud',
    price: { input: 1.5, output: 7.5 },
    startedAt: Date.UTC(2026, 2, 1, 14, 5),
    finishedAt: Date.UTC(2026, 2, 1, 14, 9),
    durationMs: 240_000,
    usage: { calls: count, inputTokens: 1_234_567, outputTokens: 89_012 },
    runConfig: { tiling: { mode: 'auto', tileSize: 1536, overlap: 0.15 }, temperature: 0 },
    modelsUsed: ['gemini-3.8-flash'],
  };
  if (options.audit) {
    analysis.audit = [
      {
        action: 'relabel',
        at: Date.UTC(2026, 2, 2, 9, 0, 5),
        user: 'ana@lab.org',
        imageId: images[0].id,
        detectionId: 'd_1',
        from: 'Vivas',
        to: 'Muertas',
      },
      { action: 'delete', at: Date.UTC(2026, 2, 2, 9, 0, 1), user: 'ana@lab.org', imageId: 'img_gone', detectionId: 'd_2' },
    ];
    analysis.locked = { at: Date.UTC(2026, 2, 3, 10, 0, 0), by: 'jefa@lab.org' };
  }
  return analysis;
}

export function fixtureProject(options: FixtureOptions = {}): Project {
  const project: Project = {
    id: 'p_00000000000000e1',
    name: 'Linfocitos',
    description: '',
    provider: 'gemini',
    model: 'gemini-3.8-flash',
    createdAt: Date.UTC(2026, 1, 1),
    updatedAt: Date.UTC(2026, 2, 1),
    labels: FIXTURE_LABELS,
    trainingImages: [],
    prompt: { about: '', rules: '', versions: [] },
    analyses: [fixtureAnalysis(options)],
    schemaVersion: 1,
  } as Project;
  if (options.pixelSizeUm) project.pixelSizeUm = options.pixelSizeUm;
  return project;
}
