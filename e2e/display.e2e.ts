import type { Page } from '@playwright/test';
import { expect, seedStorage, test } from './fixtures';
import { waitForStore } from './store';

type Channel = { name: string; visible: boolean; min: number; max: number; gamma: number };
type Settings = { channels: [Channel, Channel, Channel]; lut: string | null; invert: boolean; applyToAI: boolean };

const ch = (over: Partial<Channel> = {}): Channel => ({ name: 'c', visible: true, min: 0, max: 255, gamma: 1, ...over });
const settings = (channels: Partial<Channel>[], extra: Partial<Settings> = {}): Settings => ({
  channels: [ch(channels[0]), ch(channels[1]), ch(channels[2])],
  lut: null,
  invert: false,
  applyToAI: false,
  ...extra,
});

const WIDTH = 256;
const HEIGHT = 24;

/** The largest difference between what Chromium painted and the pixel path, over the colour channels. */
async function paintedDifference(page: Page, s: Settings | null, grey: boolean): Promise<{ worst: number; where: string }> {
  const expected = await page.evaluate(([st, g]) => window.__viretaDisplayProbe.mount(st, g), [s as unknown, grey] as const);
  const shot = await page.screenshot({ clip: { x: 0, y: 0, width: WIDTH, height: HEIGHT }, animations: 'disabled' });
  const painted: number[] = await page.evaluate((b64) => window.__viretaDisplayProbe.decodePng(b64), shot.toString('base64'));
  expect(painted.length).toBe(expected.length);
  let worst = 0;
  let where = '';
  for (let i = 0; i < expected.length; i++) {
    const d = Math.abs(painted[i] - expected[i]);
    if (i % 4 === 3 || d <= worst) continue;
    worst = d;
    const p = i >> 2;
    where = `x ${p % WIDTH}, y ${Math.floor(p / WIDTH)}, channel ${i % 4}: painted ${painted[i]}, expected ${expected[i]}`;
  }
  return { worst, where };
}

test.describe('display filter in Chromium', () => {
  test.beforeEach(async ({ app, page }) => {
    await seedStorage(page, { 'vireta.settings': {} });
    await page.goto(app.url);
    await waitForStore(page);
  });

  // Both paths go through 8-bit levels at the same steps, so they must agree to the level:
  // a cut instead of a rounding in the browser's tables, or a different rounding of the
  // channel mix under a colour map, shows here as a difference of one level or more.
  const CASES: { name: string; s: Settings | null; grey?: boolean }[] = [
    { name: 'neutral', s: null },
    {
      name: 'window 64–191',
      s: settings([
        { min: 64, max: 191 },
        { min: 64, max: 191 },
        { min: 64, max: 191 },
      ]),
    },
    { name: 'window beyond the scale', s: settings([{ min: -32, max: 287 }, { min: 10, max: 40 }, {}]) },
    { name: 'gamma 2 and 0.5', s: settings([{ gamma: 2 }, { gamma: 0.5 }, { min: 20, max: 200, gamma: 1.41 }]) },
    { name: 'hidden channels', s: settings([{}, { visible: false }, { visible: false }]) },
    { name: 'fire on red', s: settings([{ min: 30, max: 220 }, { visible: false }, { visible: false }], { lut: 'fire' }) },
    {
      name: 'inferno over a grey picture',
      s: settings(
        [
          { min: 10, max: 240, gamma: 1.3 },
          { min: 10, max: 240, gamma: 1.3 },
          { min: 10, max: 240, gamma: 1.3 },
        ],
        { lut: 'inferno' },
      ),
      grey: true,
    },
    { name: 'fire mixing two channels', s: settings([{}, { min: 40, max: 200 }, { visible: false }], { lut: 'fire' }) },
    { name: 'inverted window', s: settings([{ min: 50, max: 150 }, {}, { gamma: 0.7 }], { invert: true }) },
  ];

  for (const { name, s, grey = false } of CASES) {
    test(`paints ${name} like the pixel path`, async ({ page }) => {
      const { worst, where } = await paintedDifference(page, s, grey);
      expect(worst, where).toBeLessThanOrEqual(1);
    });
  }
});
