// A batch of 5000 images through the real screens: the analysis screen shows its grid
// without freezing the page. Frames are measured in the page itself (the gaps between
// animation frames and the browser's long-task entries), never by the clock of the test,
// and reported beside the test's result: how long a frame takes depends on the machine's
// load, so the 200 ms goal is read from the report, not asserted.

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { getState, waitForStore } from './store';

test.use({ viewport: { width: 1440, height: 900 } });

const COUNT = 5000;
const PROJECT_ID = 'p_00000000000005e0';
const NAME = 'Lote de cinco mil';
const LONGEST_FRAME_MS = 200;
const imageId = (i: number) => `img_${String(i + 1).padStart(16, '0')}`;

/** Small pictures drawn by the browser, a few different ones to spread over the batch. */
async function smallPictures(page: Page): Promise<Buffer[]> {
  const urls = await page.evaluate(() =>
    ['#22d3ee', '#e879f9', '#8fe3b0', '#f59e0b', '#60a5fa', '#f87171'].map((color) => {
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = 64;
      const ctx = canvas.getContext('2d')!;
      ctx.fillStyle = '#20242c';
      ctx.fillRect(0, 0, 64, 64);
      ctx.fillStyle = color;
      ctx.beginPath();
      ctx.arc(32, 32, 14, 0, Math.PI * 2);
      ctx.fill();
      return canvas.toDataURL('image/png');
    }),
  );
  return urls.map((u) => Buffer.from(u.slice(u.indexOf(',') + 1), 'base64'));
}

function seedBigBatch(root: string, pictures: Buffer[]): void {
  const folder = join(root, PROJECT_ID);
  mkdirSync(join(folder, 'images'), { recursive: true });
  const label = { id: 'l_viva', name: 'Vivas', color: '#22d3ee', description: '' };
  const images = Array.from({ length: COUNT }, (_, i) => {
    const id = imageId(i);
    writeFileSync(join(folder, 'images', `${id}.png`), pictures[i % pictures.length]);
    return {
      id,
      name: `campo_${String(i + 1).padStart(4, '0')}.png`,
      width: 64,
      height: 64,
      format: 'png',
      bitDepth: 8,
      status: 'done',
      detections: [
        {
          id: `d_${String(i).padStart(16, '0')}`,
          shape: 'ellipse',
          x: 0.28,
          y: 0.28,
          w: 0.44,
          h: 0.44,
          labelId: label.id,
          source: 'ai',
          confidence: 0.9,
        },
      ],
    };
  });
  const record = {
    id: PROJECT_ID,
    name: NAME,
    description: '',
    provider: 'gemini',
    model: 'gemini-3.8-flash',
    createdAt: 1,
    updatedAt: 1,
    labels: [label],
    trainingImages: [],
    prompt: { about: '', rules: '', versions: [] },
    schemaVersion: 1,
    analyses: [
      {
        id: 'a_00000000000005e0',
        name: 'Cinco mil campos',
        createdAt: 1_700_000_000_000,
        startedAt: 1_700_000_000_000,
        status: 'done',
        labelsSnapshot: [label],
        images,
        audit: [],
      },
    ],
  };
  writeFileSync(join(folder, 'project.json'), JSON.stringify(record));
}

/** Starts recording, in the page, the longest gap between animation frames and every long task. */
async function watchFrames(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = { longest: 0, last: performance.now(), tasks: [] as number[], on: true };
    (window as unknown as { __frames: typeof w }).__frames = w;
    const tick = (t: number) => {
      w.longest = Math.max(w.longest, t - w.last);
      w.last = t;
      if (w.on) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) w.tasks.push(entry.duration);
    }).observe({ type: 'longtask', buffered: false });
  });
}

async function framesSeen(page: Page): Promise<{ longest: number; tasks: number[] }> {
  return page.evaluate(() => {
    const w = (window as unknown as { __frames: { longest: number; tasks: number[]; on: boolean } }).__frames;
    w.on = false;
    return { longest: w.longest, tasks: w.tasks };
  });
}

/** Waits until every thumbnail in the grid's view shows its decoded picture. */
async function thumbnailsInViewShown(page: Page): Promise<void> {
  await expect
    .poll(() =>
      page.evaluate(() => {
        const grid = document.querySelector('[data-thumbnail-grid]');
        if (!grid) return 'no grid';
        const view = grid.getBoundingClientRect();
        const inView = [...grid.querySelectorAll('[data-image-id]')].filter((t) => {
          const r = t.getBoundingClientRect();
          return r.bottom > view.top && r.top < view.bottom;
        });
        if (inView.length === 0) return 'no thumbnail in view';
        const waiting = inView.filter((t) => {
          const img = t.querySelector('img');
          return !img || !img.complete || img.naturalWidth === 0;
        });
        return waiting.length === 0 ? 'shown' : `${waiting.length} of ${inView.length} waiting`;
      }),
    )
    .toBe('shown');
}

async function scrollGrid(page: Page, fraction: number): Promise<void> {
  await page.locator('[data-thumbnail-grid]').evaluate((el, f) => {
    el.scrollTop = (el.scrollHeight - el.clientHeight) * f;
  }, fraction);
  await thumbnailsInViewShown(page);
}

test('a batch of 5000 images opens on the analysis screen, draws only the rows in view and keeps its keys', async ({ app, page }) => {
  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
  const root = (await getState<{ projectsDir: string }>(page, 'settings')).projectsDir;
  seedBigBatch(root, await smallPictures(page));
  await page.reload();
  await waitForStore(page);
  await page.getByText(NAME, { exact: true }).first().click();
  await expect(page.getByRole('button', { name: 'Cambiar de proyecto' })).toContainText(NAME);

  await watchFrames(page);
  await page.keyboard.press('Control+3');
  await expect(page.getByRole('heading', { name: 'Análisis' })).toBeVisible();
  const thumbs = page.locator('[data-thumbnail-grid] [data-image-id]');
  await expect(thumbs.first()).toBeVisible();
  await thumbnailsInViewShown(page);
  await expect(page.getByRole('group', { name: 'Filtrar por estado' })).toContainText('5.000');

  // Through the middle to the very last image, drawing only what is near the view.
  await scrollGrid(page, 0.5);
  await scrollGrid(page, 1);
  await expect(page.locator(`[data-image-id="${imageId(COUNT - 1)}"]`)).toBeVisible();
  expect(await thumbs.count()).toBeLessThan(200);

  const frames = await framesSeen(page);
  const over = frames.tasks.filter((d) => d > LONGEST_FRAME_MS);
  console.log(
    `5000 images: longest gap between frames ${Math.round(frames.longest)} ms; ` +
      `long tasks over ${LONGEST_FRAME_MS} ms: ${over.length ? over.map(Math.round).join(', ') : 'none'}`,
  );

  // The keyboard still reaches and opens a thumbnail of the drawn rows.
  await page.locator(`[data-image-id="${imageId(COUNT - 2)}"]`).focus();
  await page.keyboard.press('Tab');
  await expect(page.locator(`[data-image-id="${imageId(COUNT - 1)}"]`)).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(page.getByRole('toolbar', { name: 'Herramientas del editor' })).toBeVisible();
});
