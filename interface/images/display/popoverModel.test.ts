import { describe, expect, it } from 'vitest';
import type { DisplaySettings } from '../../projects/types';
import { defaultDisplay, readBrightnessContrast } from './displayModel';
import {
  currentBrightnessContrast,
  editLevel,
  histogramPaths,
  popoverPosition,
  shownChannels,
  shownLevels,
  writeBrightnessContrast,
  type BrightnessContrastMemory,
} from './popoverModel';
import type { PixelStats } from './stats';

describe('popoverPosition', () => {
  const viewport = { width: 1280, height: 800 };
  it.each([
    { name: 'below the button', button: { left: 400, bottom: 100 }, h: 500, want: { top: 106, left: 400 } },
    { name: 'lifted to stay inside the bottom', button: { left: 400, bottom: 600 }, h: 500, want: { top: 292, left: 400 } },
    { name: 'taller than the window keeps 8 px at the top', button: { left: 400, bottom: 600 }, h: 900, want: { top: 8, left: 400 } },
    { name: 'pulled in from the right edge', button: { left: 1200, bottom: 100 }, h: 300, want: { top: 106, left: 960 } },
    { name: 'never past the left edge', button: { left: -20, bottom: 100 }, h: 300, want: { top: 106, left: 8 } },
  ])('$name', ({ button, h, want }) => expect(popoverPosition(button, h, viewport)).toEqual(want));
});

describe('level sliders', () => {
  const ch = (min: number, max: number) => ({ ...defaultDisplay().channels[0], min, max });
  it.each([
    { name: 'a window past the scale shows clamped', c: ch(-32, 287), shown: { min: 0, max: 255 } },
    { name: 'a window below the scale keeps min < max', c: ch(-300, -100), shown: { min: 0, max: 1 } },
    { name: 'plain window', c: ch(20, 200), shown: { min: 20, max: 200 } },
  ])('shown: $name', ({ c, shown }) => expect(shownLevels(c)).toEqual(shown));

  it.each([
    { name: 'min writes the shown max back', c: ch(-32, 287), which: 'min' as const, v: 10, want: [10, 255] },
    { name: 'max writes the shown min back', c: ch(-32, 287), which: 'max' as const, v: 200, want: [0, 200] },
    { name: 'min stays one under max', c: ch(20, 100), which: 'min' as const, v: 150, want: [99, 100] },
    { name: 'max stays one above min', c: ch(20, 100), which: 'max' as const, v: 5, want: [20, 21] },
  ])('edit: $name', ({ c, which, v, want }) => {
    const out = editLevel(c, which, v);
    expect([out.min, out.max]).toEqual(want);
  });
});

describe('brightness and contrast memory', () => {
  // Stepping by keys: each step writes the shown value plus one, as a range input does.
  function step(field: 'brightness' | 'contrast', from: DisplaySettings, n: number) {
    let settings = from;
    let memory: BrightnessContrastMemory | null = null;
    const seen: number[] = [];
    for (let i = 0; i < n; i++) {
      const now = currentBrightnessContrast(settings, memory);
      memory = writeBrightnessContrast(settings, { ...now, [field]: now[field] + 1 });
      settings = memory.written;
      seen.push(currentBrightnessContrast(settings, memory)[field]);
    }
    return { seen, settings, memory };
  }

  it('steps contrast past the values that read back one off', () => {
    // Without the memory, contrast 52 reads back as 51 and the next step writes 52 again.
    const { seen } = step('contrast', defaultDisplay(), 100);
    expect(seen).toEqual(Array.from({ length: 100 }, (_, i) => i + 1));
  });

  it('keeps contrast while brightness steps', () => {
    const start = writeBrightnessContrast(defaultDisplay(), { brightness: 0, contrast: 60 });
    let settings = start.written;
    let memory: BrightnessContrastMemory | null = start;
    for (let i = 0; i < 30; i++) {
      const now = currentBrightnessContrast(settings, memory);
      memory = writeBrightnessContrast(settings, { ...now, brightness: now.brightness + 1 });
      settings = memory.written;
    }
    expect(currentBrightnessContrast(settings, memory)).toEqual({ brightness: 30, contrast: 60 });
  });

  it('reads the settings again once they changed elsewhere', () => {
    const memory = writeBrightnessContrast(defaultDisplay(), { brightness: 10, contrast: 52 });
    const other = { ...memory.written, invert: true };
    expect(currentBrightnessContrast(other, memory)).toEqual(readBrightnessContrast(other));
  });
});

describe('histogram', () => {
  const hist = (fill: (i: number) => number) => Uint32Array.from({ length: 256 }, (_, i) => fill(i));
  it('scales the tallest bin of all shown channels to 50 px', () => {
    const [a, b] = histogramPaths([hist((i) => (i === 10 ? 1000 : 0)), hist((i) => (i === 20 ? 10 : 0))]);
    expect(a).toContain(' 2 ');
    expect(b).toContain(` ${+(52 - (Math.log1p(10) / Math.log1p(1000)) * 50).toFixed(2)} `);
    expect(a.startsWith('M0 52')).toBe(true);
    expect(a.endsWith('L288 52 Z')).toBe(true);
  });

  it.each([
    { name: 'grey picture shows one', grey: true, hidden: [], want: [0] },
    { name: 'visible channels', grey: false, hidden: [1], want: [0, 2] },
    { name: 'all hidden shows all', grey: false, hidden: [0, 1, 2], want: [0, 1, 2] },
  ])('shown channels: $name', ({ grey, hidden, want }) => {
    const s = defaultDisplay();
    for (const i of hidden) s.channels[i].visible = false;
    expect(shownChannels(s, { grayscale: grey } as PixelStats)).toEqual(want);
  });
});
