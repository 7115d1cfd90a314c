import { describe, expect, it } from 'vitest';
import { noteItems } from './notes';
import { progressCaption, progressReporter, progressWidth, type DownloadEvent, type Progress } from './progress';

describe('release notes', () => {
  it.each([
    { name: 'three bullet kinds around an empty line', notes: '- Uno\n* Dos\n\n• Tres', items: ['Uno', 'Dos', 'Tres'] },
    { name: 'blanks around bullets and text', notes: '   -   Uno  \r\n\t•Dos\n  sin viñeta  ', items: ['Uno', 'Dos', 'sin viñeta'] },
    { name: 'only one bullet is taken', notes: '- - Uno\n-- Dos', items: ['- Uno', '- Dos'] },
    { name: 'a bullet alone is dropped', notes: '-\n  *  \nUno', items: ['Uno'] },
    { name: 'a hyphen inside the text stays', notes: 'Pre-procesado más rápido', items: ['Pre-procesado más rápido'] },
    { name: 'no notes', notes: '', items: [] },
    {
      name: 'twenty lines',
      notes: Array.from({ length: 20 }, (_, i) => `- Nota ${i + 1}`).join('\n'),
      items: Array.from({ length: 12 }, (_, i) => `Nota ${i + 1}`),
    },
  ])('$name', ({ notes, items }) => {
    expect(noteItems(notes)).toEqual(items);
  });
});

describe('download progress', () => {
  const started = (contentLength: number | null): DownloadEvent => ({ event: 'Started', data: { contentLength } });
  const piece = (chunkLength: number): DownloadEvent => ({ event: 'Progress', data: { chunkLength } });
  const finished: DownloadEvent = { event: 'Finished' };

  it.each([
    { name: 'with a length', events: [started(1000), piece(400), piece(400), piece(400), finished], seen: [0, 0.4, 0.8, 1, 1] },
    { name: 'without a length', events: [started(null), piece(400), piece(400), finished], seen: [null, null, null, 1] },
    { name: 'with a zero length', events: [started(0), piece(10), finished], seen: [null, null, 1] },
  ])('$name', ({ events, seen }) => {
    const reported: Progress[] = [];
    const report = progressReporter((p) => reported.push(p));
    events.forEach(report);
    expect(reported).toEqual(seen);
  });

  it.each([
    { progress: null, caption: 'Descargando…', width: '40%' },
    { progress: 0, caption: 'Descargando… 0 %', width: '0%' },
    { progress: 0.426, caption: 'Descargando… 43 %', width: '43%' },
    { progress: 0.999, caption: 'Descargando… 100 %', width: '100%' },
    { progress: 1, caption: 'Instalando…', width: '100%' },
  ])('shows $progress as «$caption»', ({ progress, caption, width }) => {
    expect(progressCaption(progress)).toBe(caption);
    expect(progressWidth(progress)).toBe(width);
  });
});
