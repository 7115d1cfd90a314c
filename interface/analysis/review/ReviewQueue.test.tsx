import '../../app/storeForTests.testkit';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Analysis } from '../../projects/types';
import { useAppStore } from '../../ground/store';
import { batchAnalysis, batchImage, detection, openBatch } from '../batch.testkit';
import { ReviewQueue } from './ReviewQueue';

vi.mock('../../images/useImageUrl', () => ({ useImageUrl: () => null }));

const det = (id: string, confidence: number) => detection(id, { confidence });
const opened: string[] = [];

function mount(over: Partial<Analysis> = {}) {
  openBatch(useAppStore, batchAnalysis([batchImage('img_1', 'done', [det('d_1', 0.2), det('d_2', 0.3), det('d_3', 0.4)])], { id: 'a_q', ...over }));
  const Host = () => {
    const a = useAppStore((s) => s.project!.analyses[0]);
    return <ReviewQueue analysis={a} onBack={() => undefined} onOpenImage={(i, d) => opened.push(`${i}/${d}`)} />;
  };
  render(<Host />);
}

const key = (k: string, target: Element | Window = window, mods: Partial<KeyboardEventInit> = {}) =>
  act(() => void fireEvent.keyDown(target, { key: k, bubbles: true, ...mods }));
const dets = () => useAppStore.getState().project!.analyses[0].images[0].detections;
const tally = () => document.querySelector('[data-tally]')!.textContent;

afterEach(() => {
  cleanup();
  useAppStore.setState({ project: null, reviewSessions: {} });
});

describe('review queue screen', () => {
  it('walks three detections with the keys, keeps the tally, undoes, and ends with the finished panel', () => {
    mount();
    expect(document.querySelector('[data-position]')!.textContent).toBe('1 de 3 en la cola');
    expect(document.querySelector('[data-confidence]')!.textContent).toBe('20 %');
    key('a');
    key('2');
    expect(tally()).toBe('1 aceptada0 rechazadas1 reetiquetada');
    key('z', window, { ctrlKey: true });
    expect(tally()).toBe('1 aceptada0 rechazadas0 reetiquetadas');
    expect(dets()[1]).toEqual(det('d_2', 0.3));
    // A focused slider keeps its arrows; the queue does not move.
    const slider = screen.getByLabelText('Umbral de confianza');
    key('ArrowRight', slider);
    expect(document.querySelector('[data-position]')!.textContent).toBe('1 de 2 en la cola');
    key('o');
    expect(opened).toEqual(['img_1/d_2']);
    key('x');
    key('Enter');
    expect(dets().map((d) => [d.id, !!d.reviewed, !!d.deleted])).toEqual([
      ['d_1', true, false],
      ['d_2', true, true],
      ['d_3', true, false],
    ]);
    expect(screen.getByText('Cola terminada')).toBeTruthy();
    expect(tally()).toBe('2 aceptadas1 rechazada0 reetiquetadas');
    expect(document.querySelector('[data-progress]')!.textContent).toBe('2 / 2 revisadas');
  });

  it('a locked analysis can be browsed with the arrows, but the keys decide nothing', () => {
    mount({ locked: { at: 0, by: 'jefa@lab.org' } });
    expect(screen.getByRole('status').textContent).toMatch(
      /^Análisis bloqueado por jefa@lab\.org el .*: podés recorrer la cola, pero no aceptar, rechazar ni reetiquetar\.$/,
    );
    const before = dets();
    for (const k of ['a', 'x', '2', 'Enter']) key(k);
    key('z', window, { ctrlKey: true });
    expect(dets()).toBe(before);
    key('ArrowRight');
    expect(document.querySelector('[data-position]')!.textContent).toBe('2 de 3 en la cola');
    expect(screen.getByRole('button', { name: /^Aceptar/ })).toHaveProperty('disabled', true);
  });

  it('without doubtful detections it says how to see more', () => {
    mount({ images: [{ id: 'img_1', name: 'uno.png', width: 10, height: 10, status: 'done', detections: [det('d_1', 0.95)] }] });
    expect(screen.getByText('No hay detecciones para revisar con estos filtros')).toBeTruthy();
  });
});
