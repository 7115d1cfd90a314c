import { describe, expect, it } from 'vitest';
import type { JournalDraft } from '../journalSeam';
import type { JournalEntry, ProjectContext } from '../types';
import { addNote, mergeJournal } from './merge';

const MIN = 60000;
const images = (from: number, to: number): JournalDraft => ({ text: `Imágenes de entrenamiento: ${from} → ${to}`, key: 'trainImages', from, to });
const empty = (): ProjectContext => ({ notes: '', journal: [] });
const texts = (c: ProjectContext) => c.journal.map((e) => e.text);

function entries(n: number, at: number, key?: string): JournalEntry[] {
  return Array.from({ length: n }, (_, i) => ({ id: `c_${key ?? 'x'}${i}`, at, text: `e${i}`, ...(key ? { key } : {}) }));
}

describe('mergeJournal', () => {
  it('returns the same context for no entries', () => {
    const c = empty();
    expect(mergeJournal(c, [], 'Ana', 0)).toBe(c);
  });

  it('merges ten images added in three saves within half an hour into one entry from 0 to 10, timed at the last save', () => {
    let c = mergeJournal(empty(), [images(0, 3)], 'Ana', 0);
    c = mergeJournal(c, [images(3, 7)], 'Beto', 10 * MIN);
    c = mergeJournal(c, [images(7, 10)], 'Ana', 25 * MIN);
    expect(c.journal).toEqual([
      { id: c.journal[0].id, at: 25 * MIN, by: 'Ana', text: 'Imágenes de entrenamiento: 0 → 10', key: 'trainImages', from: 0, to: 10 },
    ]);
    // Thirty minutes and one millisecond later a new burst starts its own entry.
    c = mergeJournal(c, [images(10, 11)], 'Ana', 55 * MIN + 1);
    expect(texts(c)).toEqual(['Imágenes de entrenamiento: 0 → 10', 'Imágenes de entrenamiento: 10 → 11']);
  });

  it('merges at exactly thirty minutes', () => {
    const c = mergeJournal(mergeJournal(empty(), [images(0, 1)], undefined, 0), [images(1, 2)], undefined, 30 * MIN);
    expect(texts(c)).toEqual(['Imágenes de entrenamiento: 0 → 2']);
  });

  it('removes a counter that came back to its value before the burst, and it stays removed', () => {
    let c = mergeJournal(empty(), [{ text: 'Nueva etiqueta «Viva»' }, images(4, 5)], 'Ana', 0);
    c = mergeJournal(c, [images(5, 4)], 'Ana', MIN);
    expect(texts(c)).toEqual(['Nueva etiqueta «Viva»']);
    c = mergeJournal(c, [{ text: 'Criterio de «Viva»: azul', key: 'labelDesc:l_1' }], 'Ana', 2 * MIN);
    expect(texts(c)).toEqual(['Nueva etiqueta «Viva»', 'Criterio de «Viva»: azul']);
  });

  it('rebuilds a counter text with the name between « and »', () => {
    const fix = (from: number, to: number): JournalDraft => ({
      text: `Correcciones a mano en «Lote 3»: ${from} → ${to}`,
      key: 'corrections:a_1',
      from,
      to,
    });
    const c = mergeJournal(mergeJournal(empty(), [fix(0, 1)], undefined, 0), [fix(1, 1200)], undefined, MIN);
    expect(texts(c)).toEqual(['Correcciones a mano en «Lote 3»: 0 → 1.200']);
  });

  it('moves a merged keyed entry to the end with its id, the new text and author', () => {
    let c = mergeJournal(empty(), [{ text: 'Criterio de «Viva»: a', key: 'labelDesc:l_1' }], 'Ana', 0);
    const id = c.journal[0].id;
    c = mergeJournal(c, [{ text: 'Nueva etiqueta «Muerta»' }], 'Ana', MIN);
    c = mergeJournal(c, [{ text: 'Criterio de «Viva»: ab', key: 'labelDesc:l_1' }], 'Beto', 2 * MIN);
    expect(c.journal.map((e) => [e.text, e.by])).toEqual([
      ['Nueva etiqueta «Muerta»', 'Ana'],
      ['Criterio de «Viva»: ab', 'Beto'],
    ]);
    expect(c.journal[1].id).toBe(id);
  });

  it('looks back over 30 entries only', () => {
    const start = mergeJournal(empty(), [images(0, 1)], undefined, 0);
    const blocked = mergeJournal({ ...start, journal: [...start.journal, ...entries(30, 0)] }, [images(1, 2)], undefined, MIN);
    expect(blocked.journal.filter((e) => e.key === 'trainImages')).toHaveLength(2);
    const reached = mergeJournal({ ...start, journal: [...start.journal, ...entries(29, 0)] }, [images(1, 2)], undefined, MIN);
    expect(reached.journal.filter((e) => e.key === 'trainImages').map((e) => e.text)).toEqual(['Imágenes de entrenamiento: 0 → 2']);
  });

  it('keeps the 500 newest entries', () => {
    const full = { notes: '', journal: entries(500, 0) };
    const c = mergeJournal(full, [{ text: 'nueva' }], undefined, 1);
    expect(c.journal).toHaveLength(500);
    expect(c.journal[0].id).toBe('c_x1');
    expect(c.journal[499].text).toBe('nueva');
  });
});

describe('addNote', () => {
  it('appends a trimmed note that never merges and keeps 500', () => {
    const c = addNote({ notes: 'n', journal: entries(500, 0) }, '  Cambiamos el lote  ', 'Ana', 5);
    expect(c.journal).toHaveLength(500);
    expect(c.journal[499]).toMatchObject({ at: 5, by: 'Ana', text: 'Cambiamos el lote', note: true });
    expect(c.notes).toBe('n');
  });
});
