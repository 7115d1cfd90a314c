import '../../app/storeForTests.testkit';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { storageApi } from '../../projects/storageApi';
import type { Analysis, Project } from '../../projects/types';
import { createAppStore } from '../../app/store';
import type { ToastAction } from '../../ground/store/types';
import { testProject } from '../../projects/testProject.testkit';
import { GONE_TEXT } from '../../projects/openState';
import { SEND_FAILED, sendToTraining } from './sendToTraining';

const VIVA = { id: 'l_viva', name: 'Viva', color: '#22d3ee', description: '' };
const OLD = { id: 'l_vieja', name: 'Vieja', color: '#e879f9', description: '' };

// A stored record may hold a remark on a detection; nothing reads it, and it stays out of the example.
const storedNote = { note: 'doble' };

function source(): Project {
  const analysis: Analysis = {
    id: 'a_1',
    name: 'Lote',
    createdAt: 0,
    status: 'done',
    labelsSnapshot: [VIVA, OLD],
    images: [
      {
        id: 'img_1',
        name: 'campo.tif',
        width: 1000,
        height: 800,
        status: 'done',
        pixelSizeUm: 0.65,
        channelNames: ['DAPI', 'GFP', ''],
        detections: [
          { id: 'd_1', shape: 'ellipse', x: 0.1, y: 0.1, w: 0.05, h: 0.05, labelId: 'l_viva', source: 'ai', ...storedNote },
          { id: 'd_2', shape: 'rect', x: 0.3, y: 0.3, w: 0.05, h: 0.05, labelId: 'l_vieja', source: 'ai' },
          { id: 'd_3', shape: 'ellipse', x: 0.5, y: 0.5, w: 0.05, h: 0.05, labelId: 'l_viva', source: 'ai', deleted: true },
        ],
      },
    ],
  };
  return testProject({ id: 'p_origen00000001', name: 'Origen', labels: [VIVA], analyses: [analysis] });
}

function setup() {
  const store = createAppStore();
  const toasts: { text: string; kind?: string; action?: ToastAction }[] = [];
  store.setState({
    project: source(),
    updateProject: (t: (p: Project) => Project) => store.setState((s) => ({ project: t(s.project!) })),
    toast: (text: string, kind?: string, action?: ToastAction) => void toasts.push({ text, kind, action }),
  });
  return { store, toasts };
}

afterEach(() => vi.restoreAllMocks());

describe('sending a photo to training', () => {
  it('copies the file and the photo with its calibration and channels; marks only of labels the project has', async () => {
    const { store, toasts } = setup();
    const copy = vi.spyOn(storageApi, 'copyImage').mockResolvedValue();
    const training = await sendToTraining(store.getState, 'a_1', 'img_1');
    expect(copy).toHaveBeenCalledWith(expect.any(String), 'p_origen00000001', 'img_1', 'p_origen00000001', training!.id);
    const p = store.getState().project!;
    expect(p.trainingImages).toEqual([
      {
        id: training!.id,
        name: 'campo.tif',
        width: 1000,
        height: 800,
        pixelSizeUm: 0.65,
        channelNames: ['DAPI', 'GFP', ''],
        addedAt: expect.any(Number),
        fromAnalysisId: 'a_1',
        marks: [{ id: expect.stringMatching(/^m_/), shape: 'ellipse', x: 0.1, y: 0.1, w: 0.05, h: 0.05, labelId: 'l_viva' }],
      },
    ]);
    expect(p.analyses[0].images[0].sentToTraining).toBe(true);
    expect(toasts[0]).toMatchObject({ text: '«campo.tif» se agregó a entrenamiento con 1 marca', kind: 'ok' });
    toasts[0].action!.run();
    expect(store.getState().view).toEqual({ kind: 'project', tab: 'training' });
    expect(store.getState().focus).toEqual({ trainingImageId: training!.id, trainingView: 'anotar' });
  });

  it('lands in the project it started from when another one was opened meanwhile', async () => {
    const { store, toasts } = setup();
    let finishCopy = () => undefined as void;
    vi.spyOn(storageApi, 'copyImage').mockReturnValue(new Promise<void>((r) => (finishCopy = r)));
    const onDisk = source();
    vi.spyOn(storageApi, 'readProject').mockResolvedValue(onDisk);
    const write = vi.spyOn(storageApi, 'writeProject').mockResolvedValue();
    const sending = sendToTraining(store.getState, 'a_1', 'img_1');
    const other = testProject({ id: 'p_otro000000000001', name: 'Otro' });
    store.setState({ project: other });
    finishCopy();
    const training = await sending;
    expect(store.getState().project).toBe(other);
    const [, id, written] = write.mock.calls[0] as [string, string, Project];
    expect(id).toBe('p_origen00000001');
    expect(written.trainingImages.map((t) => t.id)).toEqual([training!.id]);
    expect(written.analyses[0].images[0].sentToTraining).toBe(true);
    expect(toasts[0].text).toBe('«campo.tif» se agregó a entrenamiento con 1 marca (en «Origen»)');
  });

  it('a project held as gone is refused before the copy; a copy answered gone puts the tab in the gone state', async () => {
    const { store, toasts } = setup();
    const copy = vi.spyOn(storageApi, 'copyImage').mockRejectedValue('GONE: El proyecto ya no está');
    const before = store.getState().project;
    store.setState({ save: { status: 'saved', at: 1 } });
    expect(await sendToTraining(store.getState, 'a_1', 'img_1')).toBeNull();
    expect(store.getState().save).toMatchObject({ status: 'error', conflict: true, gone: true });
    expect(store.getState().project).toBe(before);
    expect(copy).toHaveBeenCalledTimes(1);

    expect(await sendToTraining(store.getState, 'a_1', 'img_1')).toBeNull();
    expect(copy).toHaveBeenCalledTimes(1);
    expect(toasts.map((t) => t.text)).toEqual([SEND_FAILED + GONE_TEXT, SEND_FAILED + GONE_TEXT]);
  });

  it('a failed copy says so and changes nothing', async () => {
    const { store, toasts } = setup();
    vi.spyOn(storageApi, 'copyImage').mockRejectedValue(new Error('No se encontró la imagen: img_1'));
    const remove = vi.spyOn(storageApi, 'deleteImage').mockResolvedValue();
    const before = store.getState().project;
    expect(await sendToTraining(store.getState, 'a_1', 'img_1')).toBeNull();
    expect(store.getState().project).toBe(before);
    expect(remove).toHaveBeenCalled();
    expect(toasts).toEqual([{ text: 'No se pudo enviar a entrenamiento: No se encontró la imagen: img_1', kind: 'error', action: undefined }]);
  });
});
