// Pictures for the training tests, made on the spot: a 16-bit TIFF written by the test's
// own TIFF writer, and a PNG and a JPEG encoded by the browser's canvas.

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, type Page } from '@playwright/test';
import { buildTiff, greyPage } from '../interface/images/tiffFixtures.testkit';

/** Bright disks on a dim ground; centres and radius in pixels. */
export const TIFF_SIZE = { width: 640, height: 480 };
export const TIFF_CELLS = [
  { x: 160, y: 120, r: 40 },
  { x: 420, y: 150, r: 50 },
  { x: 300, y: 330, r: 45 },
];

export function sixteenBitTiff(): Buffer {
  const { width, height } = TIFF_SIZE;
  const values = new Array<number>(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const inside = TIFF_CELLS.some((c) => (x - c.x) ** 2 + (y - c.y) ** 2 <= c.r ** 2);
      // Values far above 8 bits, so only a stretch makes them visible.
      values[y * width + x] = inside ? 40000 + ((x * 7 + y * 3) % 900) : 1200 + ((x * 13 + y * 5) % 300);
    }
  }
  return Buffer.from(buildTiff([greyPage(width, height, 16, values)]));
}

async function encodeInPage(page: Page, type: 'image/png' | 'image/jpeg', width: number, height: number): Promise<Buffer> {
  const dataUrl = await page.evaluate(
    ({ type, width, height }) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const ctx = canvas.getContext('2d')!;
      ctx.fillStyle = '#1b1030';
      ctx.fillRect(0, 0, width, height);
      for (let i = 0; i < 14; i++) {
        ctx.fillStyle = i % 2 ? '#e06090' : '#70d080';
        ctx.beginPath();
        ctx.arc(((i * 97) % (width - 80)) + 40, ((i * 61) % (height - 80)) + 40, 22 + (i % 4) * 5, 0, Math.PI * 2);
        ctx.fill();
      }
      return canvas.toDataURL(type, 0.9);
    },
    { type, width, height },
  );
  return Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
}

export interface TrainingPictures {
  tiff: string;
  png: string;
  jpeg: string;
}

/** Writes the three pictures into `dir`; answers their file names. */
export async function writeTrainingPictures(page: Page, dir: string): Promise<TrainingPictures> {
  const names = { tiff: 'celulas_16bit.tif', png: 'campo.png', jpeg: 'foto.jpg' };
  writeFileSync(join(dir, names.tiff), sixteenBitTiff());
  writeFileSync(join(dir, names.png), await encodeInPage(page, 'image/png', 800, 600));
  writeFileSync(join(dir, names.jpeg), await encodeInPage(page, 'image/jpeg', 1024, 768));
  return names;
}

export interface SeedMark {
  id: string;
  shape: 'rect' | 'ellipse';
  x: number;
  y: number;
  w: number;
  h: number;
  labelId: string;
  note?: string;
}

/**
 * Writes a project with two labels and two 800 × 600 pictures straight into the projects
 * folder, the first with the given marks; the page lists it after a reload.
 */
export async function seedTrainingProject(
  page: Page,
  root: string,
  id: string,
  marks: SeedMark[],
  extra: Record<string, unknown> = {},
): Promise<void> {
  const png = await encodeInPage(page, 'image/png', 800, 600);
  const images = ['img_0000000000000001', 'img_0000000000000002'];
  mkdirSync(join(root, id, 'images'), { recursive: true });
  for (const image of images) writeFileSync(join(root, id, 'images', `${image}.png`), png);
  const record = {
    id,
    name: 'Gestos del lienzo',
    description: '',
    provider: 'gemini',
    model: 'gemini-3.8-flash',
    createdAt: 1,
    updatedAt: 1,
    labels: [
      { id: 'l_viva', name: 'Viva', color: '#22d3ee', description: '' },
      { id: 'l_muerta', name: 'Muerta', color: '#e879f9', description: '' },
    ],
    trainingImages: images.map((image, i) => ({
      id: image,
      name: `campo_${i + 1}.png`,
      width: 800,
      height: 600,
      format: 'png',
      bitDepth: 8,
      marks: i === 0 ? marks : [],
      addedAt: 1,
    })),
    prompt: { about: '', rules: '', versions: [] },
    analyses: [],
    schemaVersion: 1,
    ...extra,
  };
  writeFileSync(join(root, id, 'project.json'), JSON.stringify(record));
}

/** From the empty projects screen: creates a project and imports the named files with the in-page dialog. */
export async function createProjectWithPictures(page: Page, name: string, files: string[]): Promise<void> {
  await page.getByRole('button', { name: 'Crear el primer proyecto' }).click();
  await page.getByLabel('Nombre').fill(name);
  await page.getByRole('button', { name: 'Crear proyecto' }).click();
  await page
    .locator('.tr-empty')
    .getByRole('button', { name: /Agregar imágenes/ })
    .click();
  const picker = page.getByRole('dialog');
  for (const file of files) await picker.getByRole('option', { name: file }).click();
  await picker.getByRole('button', { name: 'Abrir' }).click();
  await expect(page.locator('img.ic-picture')).toBeVisible();
}
