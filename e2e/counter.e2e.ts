// The quick counter through the training screen against serve mode: labels made in its
// setup, twenty clicks in full screen with key changes, and the totals found again after
// a reload, in the panel and in the stored record.

import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { getState, waitForStore } from './store';
import { createProjectWithPictures, writeTrainingPictures } from './trainingFixtures';
import { fittedPictureRect } from './correctionFlow';

test.use({ viewport: { width: 1440, height: 900 } });

/** Clicks picture pixel (x, y) of the 800 × 600 picture on the shown canvas. */
async function clickAt(page: Page, x: number, y: number, button: 'left' | 'right' = 'left') {
  const r = (await page.locator('img.ic-picture').boundingBox())!;
  await page.mouse.click(r.x + (x / 800) * r.width, r.y + (y / 600) * r.height, { button });
}

const spot = (i: number): [number, number] => [60 + (i % 10) * 70, 100 + Math.floor(i / 10) * 120];

test('twenty clicks counted with two keys survive a reload', async ({ app, page }) => {
  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
  const pictures = await writeTrainingPictures(page, app.home);
  await createProjectWithPictures(page, 'Conteo rápido', [pictures.png]);

  // Nothing stored yet: P opens the setup, where the two labels are made.
  await page.keyboard.press('p');
  const setup = page.getByRole('dialog', { name: 'Contador rápido' });
  await expect(setup).toBeVisible();
  await expect(setup.getByLabel('Etiqueta de la tecla 1')).toBeFocused();
  await setup.getByLabel('Etiqueta nueva').fill('Viva');
  await setup.getByLabel('Etiqueta nueva').press('Enter');
  await setup.getByLabel('Etiqueta nueva').fill('Muerta');
  await setup.getByRole('button', { name: 'Agregar' }).click();
  await expect(setup.getByLabel('Etiqueta de la tecla 2').locator('option:checked')).toHaveText('Muerta');
  await setup.getByLabel('Diámetro en píxeles').fill('20');
  await setup.getByRole('button', { name: 'Empezar a contar' }).click();
  await expect(setup).toHaveCount(0);

  const hud = page.locator('.qc-hud');
  await expect(hud).toBeVisible();
  await expect(page.locator('.ic-root.ic-full')).toBeVisible();
  await fittedPictureRect(page);
  const total = hud.locator('.qc-hud-head strong');
  const row = (name: string) => hud.getByTitle(new RegExp(`^Usar «${name}»`));

  for (let i = 0; i < 12; i++) await clickAt(page, ...spot(i));
  // Unused digits are taken by the counter: 9 must not make another label active.
  await page.keyboard.press('9');
  await page.keyboard.press('2');
  await expect(row('Muerta')).toHaveAttribute('aria-pressed', 'true');
  for (let i = 12; i < 20; i++) await clickAt(page, ...spot(i));
  await expect(total).toHaveText('20');
  await expect(row('Viva').locator('.qc-row-count')).toHaveText('12');
  await expect(row('Muerta').locator('.qc-row-count')).toHaveText('8');

  // A right click removes a mark, a click on a mark gives it the active label.
  await clickAt(page, ...spot(19), 'right');
  await expect(total).toHaveText('19');
  await clickAt(page, ...spot(19));
  await clickAt(page, ...spot(0));
  await expect(row('Viva').locator('.qc-row-count')).toHaveText('11');
  await expect(row('Muerta').locator('.qc-row-count')).toHaveText('9');
  await page.keyboard.press(']');
  await expect(hud).toContainText('[ ] tamaño (24 px)');

  await page.keyboard.press('Escape');
  await expect(hud).toHaveCount(0);
  await expect(page.locator('.ic-root.ic-full')).toHaveCount(0);
  await expect(page.getByText(/^Guardado/)).toBeVisible();

  await page.reload();
  await waitForStore(page);
  await page.getByText('Conteo rápido').first().click();
  await expect(page.locator('img.ic-picture')).toBeVisible();
  const dir = (await getState<{ projectsDir: string }>(page, 'settings')).projectsDir;
  const project = await getState<{ id: string; labels: { id: string; name: string }[] }>(page, 'project');
  const stored = JSON.parse(readFileSync(join(dir, project.id, 'project.json'), 'utf8'));
  const marks: { shape: string; labelId: string; w: number; h: number }[] = stored.trainingImages[0].marks;
  const [viva, muerta] = project.labels.map((l) => l.id);
  expect(marks).toHaveLength(20);
  expect(marks.every((m) => m.shape === 'ellipse')).toBe(true);
  expect(marks.filter((m) => m.labelId === viva)).toHaveLength(11);
  expect(marks.filter((m) => m.labelId === muerta)).toHaveLength(9);
  expect(marks[1].w * 800).toBeCloseTo(20, 6);
  const key = `vireta.quickCount.${project.id}.training`;
  expect(JSON.parse((await page.evaluate((k) => localStorage.getItem(k), key))!)).toEqual({ labelIds: [viva, muerta], size: 24 });

  // The stored configuration starts the counter at once, with the totals of the record.
  await page.keyboard.press('p');
  await expect(hud).toBeVisible();
  await expect(total).toHaveText('20');
  await expect(row('Viva')).toHaveAttribute('aria-pressed', 'true');
  await expect(hud).toContainText('(24 px)');
});
