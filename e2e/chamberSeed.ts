// An analysed project written straight into the projects folder for the counting-chamber,
// plate and per-image data tests: pictures drawn by the browser with a disk under every
// detection, and a done analysis whose detections are given in pixels.

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, type Page, type TestInfo } from '@playwright/test';
import { seedStorage, SIGNED_IN } from './fixtures';
import { getState, waitForStore } from './store';

export const VIVA = { id: 'l_viva', name: 'Vivas', color: '#22d3ee', description: '' };
export const MUERTA = { id: 'l_muerta', name: 'Muertas', color: '#e879f9', description: '' };

export const PICTURE = { width: 800, height: 600 };

/** A cell centre in pixels of an 800 × 600 picture, and its label. */
export interface SeedCell {
  x: number;
  y: number;
  labelId: string;
}

export interface SeedImage {
  name: string;
  status?: 'done' | 'error' | 'pending';
  cells?: SeedCell[];
  extra?: Record<string, unknown>;
}

export interface SeedAnalysis {
  name: string;
  images: SeedImage[];
  extra?: Record<string, unknown>;
}

const CELL_PX = 10;

export async function drawPicture(page: Page, cells: SeedCell[]): Promise<Buffer> {
  const dataUrl = await page.evaluate(
    ({ cells, width, height, r }) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const ctx = canvas.getContext('2d')!;
      ctx.fillStyle = '#20242c';
      ctx.fillRect(0, 0, width, height);
      for (const c of cells) {
        ctx.fillStyle = c.labelId === 'l_viva' ? '#8fe3b0' : '#5a6172';
        ctx.beginPath();
        ctx.arc(c.x, c.y, r, 0, Math.PI * 2);
        ctx.fill();
      }
      return canvas.toDataURL('image/png');
    },
    { cells, width: PICTURE.width, height: PICTURE.height, r: CELL_PX / 2 },
  );
  return Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
}

const imageId = (a: number, i: number) => `img_${String(a * 100 + i + 1).padStart(16, '0')}`;

/** Writes the project and its pictures; the page lists it after a reload. */
export async function seedAnalysedProject(
  page: Page,
  root: string,
  id: string,
  name: string,
  analyses: SeedAnalysis[],
  extra: Record<string, unknown> = {},
): Promise<void> {
  mkdirSync(join(root, id, 'images'), { recursive: true });
  const records = [];
  for (const [a, analysis] of analyses.entries()) {
    const images = [];
    for (const [i, image] of analysis.images.entries()) {
      const iid = imageId(a, i);
      const cells = image.cells ?? [];
      writeFileSync(join(root, id, 'images', `${iid}.png`), await drawPicture(page, cells));
      images.push({
        id: iid,
        name: image.name,
        width: PICTURE.width,
        height: PICTURE.height,
        format: 'png',
        bitDepth: 8,
        status: image.status ?? 'done',
        ...(image.status === 'error' ? { error: 'La respuesta no se pudo leer' } : {}),
        detections: cells.map((c, k) => ({
          id: `d_${iid.slice(-4)}_${k}`,
          shape: 'ellipse',
          x: (c.x - CELL_PX / 2) / PICTURE.width,
          y: (c.y - CELL_PX / 2) / PICTURE.height,
          w: CELL_PX / PICTURE.width,
          h: CELL_PX / PICTURE.height,
          labelId: c.labelId,
          source: 'ai',
          confidence: 0.9,
        })),
        ...image.extra,
      });
    }
    records.push({
      id: `a_${String(a + 1).padStart(16, '0')}`,
      name: analysis.name,
      createdAt: 1_700_000_000_000 + a,
      startedAt: 1_700_000_000_000 + a,
      status: 'done',
      labelsSnapshot: [VIVA, MUERTA],
      images,
      audit: [],
      ...analysis.extra,
    });
  }
  const record = {
    id,
    name,
    description: '',
    provider: 'gemini',
    model: 'gemini-3.8-flash',
    createdAt: 1,
    updatedAt: 1,
    labels: [VIVA, MUERTA],
    trainingImages: [],
    prompt: { about: '', rules: '', versions: [] },
    analyses: records,
    schemaVersion: 1,
    ...extra,
  };
  writeFileSync(join(root, id, 'project.json'), JSON.stringify(record));
}

/** `n` cell centres spread over the middle of a square region (pixels), away from its edges. */
export function cellsIn(region: { x: number; y: number; size: number }, n: number, labelId: string, margin = 30): SeedCell[] {
  const inner = region.size - 2 * margin;
  const per = Math.ceil(Math.sqrt(n));
  const step = inner / per;
  return Array.from({ length: n }, (_, k) => ({
    x: region.x + margin + step * ((k % per) + 0.5),
    y: region.y + margin + step * (Math.floor(k / per) + 0.5),
    labelId,
  }));
}

/** Opens the app signed in, writes the project, and opens it on its analysis step. */
export async function openSeededProject(page: Page, url: string, name: string, seed: (root: string) => Promise<void>): Promise<void> {
  await seedStorage(page, SIGNED_IN);
  await page.goto(url);
  await waitForStore(page);
  const root = (await getState<{ projectsDir: string }>(page, 'settings')).projectsDir;
  await seed(root);
  await page.reload();
  await waitForStore(page);
  await page.getByText(name, { exact: true }).first().click();
  await expect(page.getByRole('button', { name: 'Cambiar de proyecto' })).toContainText(name);
  await page.keyboard.press('Control+3');
  await expect(page.getByRole('heading', { name: 'Análisis' })).toBeVisible();
}

export interface SavedRecord {
  metaFields?: string[];
  analyses: {
    name: string;
    plate?: { format: number };
    audit?: { action: string; user: string; imageId?: string; from?: string; to?: string }[];
    images: {
      id: string;
      name: string;
      well?: string;
      meta?: Record<string, string>;
      hemocytometer?: { box: { x: number; y: number; w: number; h: number }; squares: number[]; dilution: number };
    }[];
  }[];
}

/** The open project as saved on disk, once every change is saved. */
export async function savedProject(page: Page): Promise<SavedRecord> {
  await expect.poll(async () => (await getState<{ status: string }>(page, 'save')).status).toBe('saved');
  const { projectsDir } = await getState<{ projectsDir: string }>(page, 'settings');
  const project = await getState<{ id: string }>(page, 'project');
  return JSON.parse(readFileSync(join(projectsDir, project.id, 'project.json'), 'utf8')) as SavedRecord;
}

/** Saves a screenshot beside the test's output and, when VIRETA_SHOTS names a folder, there too. */
export async function shot(page: Page, info: TestInfo, name: string): Promise<void> {
  const dir = process.env.VIRETA_SHOTS ?? info.outputPath('screens');
  mkdirSync(dir, { recursive: true });
  const path = join(dir, name);
  await page.screenshot({ path });
  await info.attach(name, { path, contentType: 'image/png' });
}
