// The interface's own request forms and answer readers, through the native relay in serve
// mode, against each provider's own stand-in address: the stand-in's model looks at
// synthetic pictures of known cells, whole or cut into tiles as the interface cuts them,
// and the interface must read back exactly the cells that are there.

import type { Page } from '@playwright/test';
import { parseDetections, sentImageSize } from '../interface/detection/answer';
import { mergeTileDetections, type TileResult } from '../interface/detection/merge';
import { defaultTiling, planTiles, type Tile } from '../interface/detection/tiling';
import { buildRequest, readAnswer } from '../interface/providers/forms';
import type { Detection, Label, TilingSettings } from '../interface/projects/types';
import { expect } from './fixtures';
import {
  PROVIDERS,
  syntheticPicture,
  testWithStandin as test,
  type ModelSettings,
  type ProviderId,
  type SyntheticPicture,
} from './standin';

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
const PROMPT = [
  'Sos un asistente de análisis de imágenes de microscopía para un laboratorio.',
  '',
  '## Etiquetas posibles',
  ...LABELS.map((l) => `- «${l.name}»${l.description ? `: ${l.description}` : ''}`),
  '',
  '## Tarea',
  'Respondé únicamente con JSON válido: {"detections":[{"label":"<nombre exacto>","box_2d":[ymin,xmin,ymax,xmax]}]}',
].join('\n');
const USAGE = { input: 1200, output: 80, thoughts: 5 };

/** Cuts the picture as the interface does (a tile scaled to at most 1536 px, JPEG 0.92) in the page. */
async function encodeTiles(page: Page, picture: SyntheticPicture, tiles: Tile[]): Promise<string[]> {
  return page.evaluate(
    async ({ png, tiles }) => {
      const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const encoded: string[] = [];
      for (const t of tiles) {
        const s = Math.min(1, 1536 / Math.max(t.w, t.h));
        const canvas = new OffscreenCanvas(Math.max(1, Math.round(t.w * s)), Math.max(1, Math.round(t.h * s)));
        const ctx = canvas.getContext('2d')!;
        ctx.imageSmoothingQuality = 'high';
        ctx.drawImage(bitmap, t.x, t.y, t.w, t.h, 0, 0, canvas.width, canvas.height);
        const jpeg = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.92 })).arrayBuffer());
        let text = '';
        for (let i = 0; i < jpeg.length; i += 0x8000) text += String.fromCharCode(...jpeg.subarray(i, i + 0x8000));
        encoded.push(btoa(text));
      }
      return encoded;
    },
    { png: picture.bytes.toString('base64'), tiles },
  );
}

/** One `provider_request` from the page, as its command channel sends it in serve mode. */
async function relay(page: Page, call: ReturnType<typeof buildRequest>, keyOverride: string): Promise<unknown> {
  const { ok, text } = await page.evaluate(
    async ({ call, keyOverride }) => {
      const res = await fetch('/__ipc/provider_request', {
        method: 'POST',
        headers: {
          'content-type': 'application/json',
          'x-vireta-token': sessionStorage.getItem('vireta.serveToken') ?? '',
        },
        body: JSON.stringify({ ...call, keyOverride }),
      });
      return { ok: res.ok, text: await res.text() };
    },
    { call, keyOverride },
  );
  if (!ok) throw new Error(text);
  return JSON.parse(text);
}

interface Counted {
  detections: Detection[];
  inputTokens: number;
  outputTokens: number;
  issues: number;
}

async function detect(page: Page, provider: ProviderId, picture: SyntheticPicture, tiling: TilingSettings): Promise<Counted> {
  const tiles = planTiles(picture.width, picture.height, tiling);
  const images = await encodeTiles(page, picture, tiles);
  const counted: Counted = { detections: [], inputTokens: 0, outputTokens: 0, issues: 0 };
  const results: TileResult[] = await Promise.all(
    tiles.map(async (tile, i) => {
      const call = buildRequest(provider, MODELS[provider], [
        { kind: 'text', text: PROMPT },
        { kind: 'image', mime: 'image/jpeg', base64: images[i] },
      ]);
      const read = readAnswer(provider, await relay(page, call, KEYS[provider]));
      if (read.failure) throw read.failure;
      counted.inputTokens += read.inputTokens;
      counted.outputTokens += read.outputTokens;
      const parsed = parseDetections(read.text, LABELS, sentImageSize(tile.w, tile.h));
      const { unknownLabel, badBox, tiny, outside, unknownScale } = parsed.stats;
      counted.issues += unknownLabel + badBox + outside + unknownScale + (tiles.length === 1 ? tiny : 0);
      return { tile, detections: parsed.detections };
    }),
  );
  counted.detections = mergeTileDetections(results, picture.width, picture.height);
  return counted;
}

/** Every true cell lies in exactly one detection, and every detection holds exactly one true cell. */
function expectOnePerCell(detections: Detection[], picture: SyntheticPicture): void {
  const holds = (d: Detection, c: { x: number; y: number }) =>
    c.x >= d.x * picture.width && c.x <= (d.x + d.w) * picture.width &&
    c.y >= d.y * picture.height && c.y <= (d.y + d.h) * picture.height;
  const perCell = picture.cells.map((c) => detections.filter((d) => holds(d, c)).length);
  const perDetection = detections.map((d) => picture.cells.filter((c) => holds(d, c)).length);
  expect(perCell.filter((n) => n !== 1), 'cells not found exactly once').toEqual([]);
  expect(perDetection.filter((n) => n !== 1), 'detections that are not one cell').toEqual([]);
}

/** Opens the page; its command channel keeps the launch token from the address. */
async function openPage(page: Page, url: string): Promise<void> {
  await page.goto(url);
  await page.waitForFunction(() => Boolean(sessionStorage.getItem('vireta.serveToken')));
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
    for (const provider of PROVIDERS) {
      await standin.reset();
      await standin.setModel({ usage: USAGE, ...c.model });
      const counted = await detect(page, provider, picture, c.tiling);
      expect(counted.detections, provider).toHaveLength(picture.count);
      expectOnePerCell(counted.detections, picture);
      const labelled = (ids: string[]) => ids.sort().join(' ');
      expect(labelled(counted.detections.map((d) => d.labelId))).toBe(
        labelled(picture.cells.map((cell) => c.labelOf?.[cell.color] ?? 'l_viva')),
      );
      expect(counted.issues).toBe(0);
      expect(counted.inputTokens).toBe(USAGE.input * c.tiles);
      expect(counted.outputTokens).toBe((USAGE.output + (provider === 'gemini' ? USAGE.thoughts : 0)) * c.tiles);
      const log = await standin.log();
      expect(log).toHaveLength(c.tiles);
      expect(log.map((r) => r.provider)).toEqual(Array(c.tiles).fill(provider));
    }
  });
}

test('failures come back in each provider form: a 429 retried, an answer cut at the limit, a refusal', async ({
  app,
  page,
  standin,
}) => {
  const picture = await syntheticPicture({ count: 12, width: 600, height: 400, seed: 5 });
  await openPage(page, app.url);
  for (const provider of PROVIDERS) {
    await standin.reset();
    await standin.script({
      provider,
      responses: [
        { status: 429, headers: { 'retry-after': '1' }, error: true },
        { answer: true },
        { truncate: true },
        { status: 400, error: 'La imagen «muestra» no se pudo procesar' },
      ],
    });
    const counted = await detect(page, provider, picture, defaultTiling);
    expect(counted.detections).toHaveLength(picture.count);
    expect((await standin.log()).map((r) => r.provider)).toEqual([provider, provider]);

    await expect(detect(page, provider, picture, defaultTiling)).rejects.toThrow(
      'La respuesta del modelo se cortó por superar el máximo de tokens de salida.',
    );
    await expect(detect(page, provider, picture, defaultTiling)).rejects.toThrow(
      'PROVIDER_ERROR: La imagen «muestra» no se pudo procesar',
    );
  }
});
