import '../app/storeForTests.testkit';
import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { TrainingImage } from '../projects/types';
import { useAppStore } from '../ground/store';
import { testProject } from '../projects/testProject.testkit';
import { ImportProgress } from './ImportProgress';
import { useTrainingImport } from './useTrainingImport';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const record = (id: string): TrainingImage => ({ id, name: `${id}.png`, width: 1, height: 1, marks: [], addedAt: 0 });

describe('useTrainingImport', () => {
  it('shows the progress, ignores a second import while one runs, and selects the first new image', async () => {
    let progress: (done: number, total: number) => void = () => undefined;
    let finish: (images: TrainingImage[]) => void = () => undefined;
    const add = vi.fn((_sources: unknown, onProgress?: (d: number, t: number) => void) => {
      progress = onProgress!;
      return new Promise<TrainingImage[]>((r) => (finish = r));
    });
    useAppStore.setState({ project: testProject({ trainingImages: [] }), addTrainingImages: add });
    const selected = vi.fn();
    const { result } = renderHook(() => useTrainingImport(selected));
    const source = { name: 'a.png', read: async () => new Uint8Array() };

    act(() => void result.current.importSources([source]));
    act(() => void result.current.importSources([source]));
    expect(add).toHaveBeenCalledTimes(1);
    expect(result.current.progress).toEqual({ done: 0, total: 0 });
    act(() => progress(1, 3));
    expect(result.current.progress).toEqual({ done: 1, total: 3 });

    useAppStore.setState({ project: testProject({ trainingImages: [record('img_1'), record('img_2')] }) });
    await act(async () => finish([record('img_1'), record('img_2')]));
    expect(result.current.progress).toBeNull();
    expect(selected).toHaveBeenCalledWith(expect.objectContaining({ id: 'img_1' }));
  });
});

describe('ImportProgress', () => {
  it.each([
    { p: { done: 0, total: 0 }, text: 'Importando …', width: '0%' },
    { p: { done: 2, total: 8 }, text: 'Importando 2 de 8', width: '25%' },
  ])('$text', ({ p, text, width }) => {
    const { container } = render(<ImportProgress progress={p} />);
    expect(screen.getByRole('status').textContent).toContain(text);
    expect((container.querySelector('.progress > div') as HTMLElement).style.width).toBe(width);
  });
});
