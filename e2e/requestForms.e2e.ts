// The interface's own request forms and answer readers, through the native relay in serve
// mode, against each provider's own stand-in address: the stand-in's model looks at
// synthetic pictures of known cells, whole or cut into tiles, and the detection a run
// makes of one stored image (the product's own tiling, picture preparation, channel call
// and merge, in the page) must read back exactly the cells that are there.

import type { Page } from '@playwright/test';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { defaultTiling, planTiles } from '../interface/detection/tiling';
import type { Detection, Label, TilingSettings } from '../interface/projects/types';
import { expect } from './fixtures';
import { storeKeys, waitForKeyChecks } from './hooks';
import { PROVIDERS, syntheticPicture, testWithStandin as test, type ModelSettings, type ProviderId, type SyntheticPicture } from './standin';
import { PROJECT, projectsDir, waitForStore } from './store';

const KEYS: Record<ProviderId, string> = {
  gemini: 'test-gemini-key',
  openai: 'sk-test-openai-key',
  anthropic: 'sk-ant-test-anthropic-key',
};
const MODELS: Record<ProviderId, string> = {
  gemini: 'gemini-3.8-flash',
  openai: 'gpt-5',
  anthropic: 'claude-sonnet-5-5',
};
const LABELS: Label[] = [
  { id: 'l_viva', name: 'Célula viva', color: '#e5484d', description: 'núcleo brillante y redondo' },
  { id: 'l_muerta', name: 'Célula muerta', color: '#3e63dd', description: '' },
];
const USAGE = { input: 1200, output: 80, thoughts: 5 };
const PROJECT_ID = 'p_00000000000000e7';
const IMAGE_ID = 'img_00000000000000e7';

interface Counted {
  detections: Detection[];
  inputTokens: number;
  outputTokens: number;
  calls: number;
  issues: string[];
  tiles: number;
}

/** Stores the picture as an analysis image of a project in the projects folder; answers the project's record. */
async function storePicture(page: Page, picture: SyntheticPicture): Promise<object> {
  const root = await projectsDir(page);
  mkdirSync(join(root, PROJECT_ID, 'images'), { recursive: true });
  writeFileSync(join(root, PROJECT_ID, 'images', `${IMAGE_ID}.png`), picture.bytes);
  return {
    ...PROJECT,
    id: PROJECT_ID,
    labels: LABELS,
    analyses: [
      {
        id: 'a_00000000000000e7',
        name: 'Formas',
        createdAt: 0,
        status: 'running',
        labelsSnapshot: LABELS,
        images: [
          {
            id: IMAGE_ID,
            name: 'sintetica.png',
            width: picture.width,
            height: picture.height,
            format: 'png',
            bitDepth: 8,
            status: 'pending',
            detections: [],
          },
        ],
      },
    ],
  };
}

/** The detection of the stored picture as a run makes it, in the page; a failure comes back as "CODE: message". */
async function detect(page: Page, provider: ProviderId, project: object, tiling: TilingSettings): Promise<Counted> {
  const root = await projectsDir(page);
  const out = await page.evaluate(
    async ({ root, project, provider, model, labels, tiling, imageId }) => {
      const d = window.__viretaDetection;
      const io = d.createDetectionIO({ projectsDir: root, projectId: project.id });
      try {
        const { context } = await d.buildDetectionContext({
          project,
          provider,
          model,
          about: '',
          rules: '',
          labels,
          mode: 'cloud',
          examples: [],
          tiling,
          io,
          local: { python: '', model: '', diameter: 0, useGpu: false },
        });
        const r = await d.detectImage(context, imageId);
        return { ok: { detections: r.detections, ...r.usage, issues: r.issues, tiles: r.tiles ?? 1 } };
      } catch (err) {
        const e = err as { code?: string; message?: string };
        return { error: `${e.code ? `${e.code}: ` : ''}${e.message ?? String(err)}` };
      } finally {
        io.release(imageId);
        io.close?.();
      }
    },
    { root, project: project as { id: string }, provider, model: MODELS[provider], labels: LABELS, tiling, imageId: IMAGE_ID },
  );
  if ('error' in out) throw new Error(out.error);
  return out.ok as Counted;
}

/** Every true cell lies in exactly one detection, and every detection holds exactly one true cell. */
function expectOnePerCell(detections: Detection[], picture: SyntheticPicture): void {
  const holds = (d: Detection, c: { x: number; y: number }) =>
    c.x >= d.x * picture.width && c.x <= (d.x + d.w) * picture.width && c.y >= d.y * picture.height && c.y <= (d.y + d.h) * picture.height;
  const perCell = picture.cells.map((c) => detections.filter((d) => holds(d, c)).length);
  const perDetection = detections.map((d) => picture.cells.filter((c) => holds(d, c)).length);
  expect(
    perCell.filter((n) => n !== 1),
    'cells not found exactly once',
  ).toEqual([]);
  expect(
    perDetection.filter((n) => n !== 1),
    'detections that are not one cell',
  ).toEqual([]);
}

/** Opens the page with every provider's stand-in key stored, as the test's keyring holds them. */
async function openPage(page: Page, url: string): Promise<void> {
  await page.goto(url);
  await waitForStore(page);
  await waitForKeyChecks(page);
  await storeKeys(page, KEYS);
}

const CASES: {
  name: string;
  picture: Parameters<typeof syntheticPicture>[0];
  tiling: TilingSettings;
  tiles: number;
  model?: ModelSettings;
  /** The label the stand-in gives a cell of each colour; "Célula viva" when absent. */
  labelOf?: Partial<Record<SyntheticPicture['cells'][number]['color'], string>>;
}[] = [
  { name: 'a picture sent whole', picture: { count: 40, width: 1000, height: 800, seed: 1 }, tiling: defaultTiling, tiles: 1 },
  {
    name: 'a picture scaled down to 1536 px',
    picture: { count: 60, width: 2300, height: 1500, seed: 2, colors: 'mixed' },
    tiling: defaultTiling,
    tiles: 1,
    model: { labelsByColor: { red: 'Célula viva', green: 'Célula muerta', blue: 'célula MUERTA' } },
    labelOf: { red: 'l_viva', green: 'l_muerta', blue: 'l_muerta' },
  },
  {
    // Tiles sent at 1536 px: pixel and fraction answers can be told from the 0-1000 scale.
    name: 'a large picture in the default tiles, boxes in each convention',
    picture: { count: 150, width: 3000, height: 2000, seed: 3 },
    tiling: defaultTiling,
    tiles: 6,
    model: { providers: { openai: { coords: 'fractions' }, anthropic: { coords: 'pixels' } } },
  },
  {
    name: 'small tiles with many seams',
    picture: { count: 50, width: 1000, height: 800, seed: 4 },
    tiling: { mode: 'fixed', tileSize: 300, overlap: 0.25 },
    tiles: 20,
  },
];

for (const c of CASES) {
  test(`each provider's stand-in counts ${c.name} exactly`, async ({ app, page, standin }) => {
    const picture = await syntheticPicture(c.picture);
    expect(planTiles(picture.width, picture.height, c.tiling)).toHaveLength(c.tiles);
    await openPage(page, app.url);
    const project = await storePicture(page, picture);
    for (const provider of PROVIDERS) {
      await standin.reset();
      await standin.setModel({ usage: USAGE, ...c.model });
      const counted = await detect(page, provider, project, c.tiling);
      expect(counted.tiles, provider).toBe(c.tiles);
      expect(counted.detections, provider).toHaveLength(picture.count);
      expectOnePerCell(counted.detections, picture);
      const labelled = (ids: string[]) => ids.sort().join(' ');
      expect(labelled(counted.detections.map((d) => d.labelId))).toBe(labelled(picture.cells.map((cell) => c.labelOf?.[cell.color] ?? 'l_viva')));
      // A cell cut by a seam leaves a sliver in one tile, which the merge does without.
      expect(counted.issues.filter((i) => c.tiles === 1 || !/caja demasiado chica/.test(i))).toEqual([]);
      expect(counted.calls).toBe(c.tiles);
      expect(counted.inputTokens).toBe(USAGE.input * c.tiles);
      expect(counted.outputTokens).toBe((USAGE.output + (provider === 'gemini' ? USAGE.thoughts : 0)) * c.tiles);
      const log = await standin.log();
      expect(log).toHaveLength(c.tiles);
      expect(log.map((r) => r.provider)).toEqual(Array(c.tiles).fill(provider));
    }
  });
}

test('failures come back in each provider form: a 429 retried, an answer cut at the limit, a refusal', async ({ app, page, standin }) => {
  const picture = await syntheticPicture({ count: 12, width: 600, height: 400, seed: 5 });
  await openPage(page, app.url);
  const project = await storePicture(page, picture);
  for (const provider of PROVIDERS) {
    await standin.reset();
    await standin.script({
      provider,
      method: 'POST',
      responses: [
        { status: 429, headers: { 'retry-after': '1' }, error: true },
        { answer: true },
        { truncate: true },
        { status: 400, error: 'La imagen «muestra» no se pudo procesar' },
      ],
    });
    const counted = await detect(page, provider, project, defaultTiling);
    expect(counted.detections).toHaveLength(picture.count);
    expect((await standin.log()).map((r) => r.provider)).toEqual([provider, provider]);

    // An answer cut at the output limit, told in each provider's form, is a picture with too many cells for one request.
    await expect(detect(page, provider, project, defaultTiling)).rejects.toThrow(
      'BAD_RESPONSE: La respuesta se cortó: demasiadas células para una sola imagen. Usá mosaicos más chicos.',
    );
    await expect(detect(page, provider, project, defaultTiling)).rejects.toThrow('PROVIDER_ERROR: La imagen «muestra» no se pudo procesar');
  }
});
