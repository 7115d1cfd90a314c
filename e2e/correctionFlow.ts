// Steps shared by the correction tests (image editor, review queue, prompt test): a signed-in
// project whose keys reach the provider stand-in, a batch run through the screens, the record
// as it is on disk, and what the canvas painted.

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page, TestInfo } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, untilRunFinished, type ServedApp } from './fixtures';
import { syntheticPicture, type SyntheticPicture } from './standin';
import { fitView } from '../interface/images/canvas/geometry';
import { storeKeys } from './hooks';
import { getState, openProjectShell, PROJECT, waitForStore } from './store';

export const VIVA = { id: 'l_0000000000000001', name: 'Viva', color: '#22d3ee', description: 'redonda y brillante' };
export const MUERTA = { id: 'l_0000000000000002', name: 'Muerta', color: '#e879f9', description: '' };

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface StoredDetection extends Box {
  id: string;
  labelId: string;
  source: string;
  shape: string;
  deleted?: boolean;
  reviewed?: boolean;
  aiLabelId?: string;
}

export interface StoredRecord {
  prompt: { about: string; rules: string; baseVersionId?: string; versions: { id: string; name: string }[] };
  analyses: {
    name: string;
    usage?: { calls: number };
    audit?: { action: string; user: string; imageId?: string; detectionId?: string; from?: string; to?: string }[];
    images: { id: string; name: string; detections: StoredDetection[] }[];
  }[];
}

/** Signs in as ana@lab.org with the stand-in's Gemini key stored, opens a project with the labels and its analysis step. */
export async function openProjectWithKey(page: Page, app: ServedApp, labels = [VIVA]): Promise<void> {
  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
  await storeKeys(page, { gemini: 'test-gemini-key' });
  await openProjectShell(page, 'analysis', { ...PROJECT, id: 'p_00000000000000c1', name: 'Correcciones', labels });
  await expect(page.getByRole('heading', { name: 'Análisis' })).toBeVisible();
}

export async function writePicture(app: ServedApp, name: string, count: number, seed: number): Promise<SyntheticPicture> {
  const picture = await syntheticPicture({ count, width: 800, height: 600, seed, radius: [16, 22] });
  writeFileSync(join(app.home, name), picture.bytes);
  return picture;
}

/** A new batch of the named files, picked in the in-page dialog, run to its end. */
export async function runBatch(page: Page, names: string[]): Promise<void> {
  await page.getByRole('button', { name: 'Nuevo análisis' }).last().click();
  await page.getByRole('button', { name: 'Agregar imágenes' }).first().click();
  const dialog = page.getByRole('dialog');
  for (const n of names) await dialog.getByRole('option', { name: n }).click();
  await dialog.getByRole('button', { name: 'Abrir' }).click();
  await expect(page.locator('[data-image-id]')).toHaveCount(names.length);
  await page.getByRole('button', { name: `Analizar ${names.length}` }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Analizar', exact: true }).click();
  await untilRunFinished(page);
}

/** The model's answer on the prompt's 0–1000 scale for the given boxes in pixels of an 800 × 600 picture. */
export function answerFor(boxes: { box: [number, number, number, number]; confidence: number; label?: string }[]): string {
  const k = (v: number, side: number) => Math.round((v / side) * 1000);
  return JSON.stringify({
    detections: boxes.map((b) => ({
      label: b.label ?? VIVA.name,
      box_2d: [k(b.box[1], 600), k(b.box[0], 800), k(b.box[3], 600), k(b.box[2], 800)],
      shape: 'ellipse',
      confidence: b.confidence,
    })),
  });
}

/** The open project's record as saved on disk, once every change is saved. */
export async function savedRecord(page: Page): Promise<StoredRecord> {
  await expect.poll(async () => (await getState<{ status: string }>(page, 'save')).status).toBe('saved');
  const { projectsDir } = await getState<{ projectsDir: string }>(page, 'settings');
  const project = await getState<{ id: string }>(page, 'project');
  return JSON.parse(readFileSync(join(projectsDir, project.id, 'project.json'), 'utf8')) as StoredRecord;
}

export async function pictureRect(page: Page) {
  await page.waitForFunction(() => {
    const img = document.querySelector('img.ic-picture') as HTMLImageElement | null;
    return !!img && img.complete && img.naturalWidth > 0;
  });
  const box = await page.locator('img.ic-picture').boundingBox();
  if (!box) throw new Error('no picture on the canvas');
  return box;
}

/**
 * The picture's rect once it is drawn fitted to the canvas as laid out now. Full screen on
 * or off changes the canvas's size, and the picture refits a frame after the new layout
 * shows: a point taken from the picture before then lands where it no longer is.
 */
export async function fittedPictureRect(page: Page) {
  const drawn = () =>
    page.evaluate(() => {
      const img = document.querySelector('img.ic-picture') as HTMLImageElement | null;
      const root = img?.closest('.ic-root');
      if (!img || !root) return null;
      const size = (name: string) => Number(img.getAttribute(name));
      return {
        canvas: { width: root.clientWidth, height: root.clientHeight },
        picture: { width: size('width'), height: size('height') },
        transform: img.style.transform,
      };
    });
  await expect
    .poll(async () => {
      const now = await drawn();
      const want = now && fitView(now.canvas, now.picture);
      const got = now?.transform.match(/^translate\(([-\d.e]+)px, ([-\d.e]+)px\) scale\(([-\d.e]+)\)$/)?.map(Number);
      // The style keeps six significant digits.
      return !!want && !!got && Math.abs(got[1] - want.tx) < 0.01 && Math.abs(got[2] - want.ty) < 0.01 && Math.abs(got[3] / want.s - 1) < 1e-5;
    }, 'the picture fitted to the canvas')
    .toBe(true);
  return pictureRect(page);
}

/** A point given as fractions of the picture, in page pixels. */
export async function onPicture(page: Page, fx: number, fy: number): Promise<{ x: number; y: number }> {
  const r = await pictureRect(page);
  return { x: r.x + fx * r.width, y: r.y + fy * r.height };
}

/** The most opaque pixel the shapes layer painted just outside a box's left edge, at mid-height. */
export async function paintedLeftEdge(page: Page, box: Box): Promise<number[]> {
  return page.evaluate((b) => {
    const canvas = document.querySelector('canvas.ic-shapes') as HTMLCanvasElement;
    const img = document.querySelector('img.ic-picture') as HTMLImageElement;
    const c = canvas.getBoundingClientRect();
    const p = img.getBoundingClientRect();
    const k = canvas.width / c.width;
    const ctx = canvas.getContext('2d')!;
    const left = p.left - c.left + b.x * p.width;
    const pixel = (x: number, y: number) => Array.from(ctx.getImageData(Math.round(x * k), Math.round(y * k), 1, 1).data);
    const samples: number[][] = [];
    // A dashed outline leaves gaps: look along a stretch of the edge for its colour.
    for (let dy = -0.3; dy <= 0.3; dy += 0.05) {
      const y = p.top - c.top + (b.y + b.h / 2 + dy * b.h) * p.height;
      for (const dx of [-3, -2, -1, 0]) samples.push(pixel(left + dx, y));
    }
    return samples.sort((a, z) => z[3] - a[3])[0];
  }, box);
}

export function hex(color: string): [number, number, number] {
  return [1, 3, 5].map((i) => parseInt(color.slice(i, i + 2), 16)) as [number, number, number];
}

export function expectColor(pixel: number[], color: string): void {
  const want = hex(color);
  expect(
    pixel
      .slice(0, 3)
      .map((v, i) => Math.abs(v - want[i]))
      .every((d) => d <= 3),
    `painted ${pixel} instead of ${color}`,
  ).toBe(true);
  expect(pixel[3]).toBeGreaterThan(200);
}

/**
 * A screenshot in a folder of this run (the Playwright runner's process, shared by its
 * workers), kept after the run for a person to look at, and attached to the report. The
 * results folder itself is emptied by the next run of any suite.
 */
export const SCREENS_DIR = join(tmpdir(), 'vireta-e2e-screens', `run-${process.env.VIRETA_E2E_RUN ?? process.ppid}`);

export async function screenshot(page: Page, info: TestInfo, name: string): Promise<string> {
  const dir = join(
    SCREENS_DIR,
    info.titlePath
      .at(-1)!
      .replace(/[^\p{L}\p{N}]+/gu, '-')
      .slice(0, 60),
  );
  mkdirSync(dir, { recursive: true });
  const path = join(dir, name);
  await page.screenshot({ path });
  await info.attach(name, { path, contentType: 'image/png' });
  return path;
}

/** A box of the truth (pixels x0, y0, x1, y1 of an 800 × 600 picture) as fractions. */
export function fractions(box: [number, number, number, number]): Box {
  return { x: box[0] / 800, y: box[1] / 600, w: (box[2] - box[0]) / 800, h: (box[3] - box[1]) / 600 };
}
