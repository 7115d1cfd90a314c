import '../../app/storeForTests.testkit';
import { afterEach, expect, it, vi } from 'vitest';
import * as importing from '../../images/importImages';
import { signedInStore } from '../../experiment/testRig.testkit';
import { assignWell } from './plateActions';

afterEach(() => vi.restoreAllMocks());

it('adding images reads wells from the new names only, sets the plate once, and a well removed by hand stays removed', async () => {
  const { store, a } = signedInStore([
    { status: 'paused', images: [{ id: 'old', name: 'B02.png', width: 1, height: 1, status: 'done', detections: [], well: 'B02' }] },
  ]);
  const batches = [
    ['r01c13.png', 'C03.png'],
    ['D04.png', 'sin_pocillo.png', 'tambien.png'],
  ];
  let call = 0;
  vi.spyOn(importing, 'importImages').mockImplementation(async () => ({
    images: batches[call++].map((name) => ({ id: name, name, width: 5, height: 5 })),
    errors: [],
  }));
  const source = { name: 'x', read: async () => new Uint8Array() };

  await store.getState().addBatchImages('a_1', [source]);
  expect(a().images.map((i) => i.well ?? null)).toEqual(['B02', 'A13', 'C03']);
  expect(a().plate).toEqual({ format: 384 });

  expect(assignWell(store.getState, 'a_1', 'old', null)).toBe(true);
  await store.getState().addBatchImages('a_1', [source]);
  expect(a().images.map((i) => i.well ?? null)).toEqual([null, 'A13', 'C03', 'D04', null, null]);
  // The plate stays as set, and only the hand removal is in the audit.
  expect(a().plate).toEqual({ format: 384 });
  expect(a().audit!.map((e) => [e.action, e.from, e.to])).toEqual([['well', 'B02', '—']]);
});
