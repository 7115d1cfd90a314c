import '../../app/storeForTests.testkit';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ProviderTimeoutError, TruncatedResponseError } from '../../providers/codedError';
import { analysis, cells, coded, image, LABELS, rig } from './testRig.testkit';
import { TIMEOUT_IMAGE_MESSAGE } from './stops';

const process = vi.hoisted(() => ({ lost: null as 'refused' | 'unreachable' | null }));
vi.mock('../../ground/channel', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../ground/channel')>()),
  processLost: () => process.lost,
  serveRefusal: () => (process.lost === 'refused' ? 'Vireta se reinició: abrí la dirección nueva' : null),
}));

let r: ReturnType<typeof rig>;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
});
afterEach(() => {
  vi.useRealTimers();
  process.lost = null;
});

function start(images = [image('img_1'), image('img_2'), image('img_3')], over = {}, project = {}) {
  r = rig({ analyses: [analysis(images, over)], ...project });
  const done = r.store.getState().runAnalysis('a_1');
  return done;
}

describe('concurrency', () => {
  it('two images and two tiles in flight at most: never a fifth request', async () => {
    const big = (id: string) => image(id, 3000, 2000);
    const run = start([big('img_1'), big('img_2'), big('img_3'), image('img_4')]);
    const perImage: number[] = [];
    await r.settle();
    while (r.pending.length > 0) {
      const byImage = new Map<string, number>();
      for (const c of r.pending) byImage.set(c.imageId, (byImage.get(c.imageId) ?? 0) + 1);
      expect(byImage.size).toBeLessThanOrEqual(2);
      perImage.push(Math.max(...byImage.values()));
      r.pending[0].answer(cells(2));
      await r.settle();
    }
    await run;
    expect(r.maxInFlight()).toBe(4);
    expect(Math.max(...perImage)).toBe(2);
    expect(r.all).toHaveLength(6 * 3 + 1);
    expect(r.analysis().status).toBe('done');
    expect(r.store.getState().runner).toMatchObject({ active: false, error: undefined });
  });

  it('a second start while a run is active does nothing', async () => {
    const run = start();
    await r.store.getState().runAnalysis('a_1');
    await r.settle();
    expect(r.pending).toHaveLength(2);
    await r.drain();
    await run;
    expect(r.all).toHaveLength(3);
  });

  it('hybrid and local take one image at a time', async () => {
    r = rig({ detectionMode: 'local', analyses: [analysis([image('img_1'), image('img_2')])] }, async () => ({
      width: 100,
      height: 100,
      cells: [
        { x: 1, y: 1, w: 10, h: 10, area: 80 },
        { x: 50, y: 50, w: 10, h: 10, area: 5 },
      ],
    }));
    const segment = vi.spyOn(r.io, 'segment');
    await r.store.getState().runAnalysis('a_1');
    expect(segment).toHaveBeenCalledTimes(2);
    const first = r.analysis().images[0];
    expect(first.detections).toEqual([expect.objectContaining({ x: 0.01, y: 0.01, w: 0.1, h: 0.1, labelId: 'l_cel', source: 'ai' })]);
    expect(first.detections[0]).not.toHaveProperty('confidence');
    expect(first.issues).toEqual(['Cellpose encontró 1 fragmento muy chico (menos del 15 % del área mediana); no se contó.']);
    expect(r.analysis()).toMatchObject({ status: 'done', usage: { calls: 0 } });
  });
});

describe('pause, cancel and resume', () => {
  it.each([
    {
      name: 'pause with three queued: the two in flight finish, the rest waits',
      action: 'requestPause',
      status: 'paused',
      images: 'done done pending pending pending',
    },
    {
      name: 'cancel: the two in flight finish, the rest stays pending',
      action: 'requestCancel',
      status: 'cancelled',
      images: 'done done pending pending pending',
    },
  ] as const)('$name', async ({ action, status, images }) => {
    const run = start(['img_1', 'img_2', 'img_3', 'img_4', 'img_5'].map((id) => image(id)));
    await r.settle();
    r.store.getState()[action]();
    await r.drain();
    await run;
    expect(r.all).toHaveLength(2);
    expect(r.statuses()).toBe(images);
    expect(r.analysis().status).toBe(status);
    expect(r.store.getState().runner).toMatchObject({ active: false, pauseRequested: false, cancelRequested: false });
    expect(r.saveNow).toHaveBeenCalled();
    expect(r.analysis().finishedAt !== undefined).toBe(status === 'cancelled');

    // Resuming runs only what is pending, with the snapshot of the first start.
    const startedAt = r.analysis().startedAt;
    await Promise.all([r.store.getState().runAnalysis('a_1'), r.drain()]);
    expect(r.all).toHaveLength(5);
    expect(r.analysis()).toMatchObject({ status: 'done', startedAt });
  });

  it('a pause while the last images are in flight ends done: nothing is left to resume', async () => {
    const run = start([image('img_1'), image('img_2')]);
    await r.settle();
    r.store.getState().requestPause();
    await r.drain();
    await run;
    expect(r.analysis().status).toBe('done');
    expect(r.analysis().finishedAt).toBeDefined();
  });

  it('a start with nothing pending ends done at once', async () => {
    await start([image('img_1', 800, 600, { status: 'done' })]);
    expect(r.all).toHaveLength(0);
    expect(r.analysis().status).toBe('done');
  });
});

describe('spending cap', () => {
  const priced = {
    price: { input: 1, output: 10 },
    startedAt: 1,
    status: 'paused' as const,
    model: 'gemini-3.8-flash',
    provider: 'gemini' as const,
    mode: 'cloud' as const,
  };

  it('stops after the image that reaches it; the other image in flight completes', async () => {
    // Each call: 100000 in × 1 + 10000 out × 10 = US$ 0.20.
    const run = start(
      ['img_1', 'img_2', 'img_3', 'img_4'].map((id) => image(id)),
      { ...priced, costCapUsd: 0.2 },
    );
    await r.settle();
    const [a, b] = r.pending;
    a.answer(cells(1), { inputTokens: 100000, outputTokens: 10000 });
    await r.settle();
    expect(r.pending).toHaveLength(1);
    b.answer(cells(1), { inputTokens: 100000, outputTokens: 10000 });
    await run;
    expect(r.statuses()).toBe('done done pending pending');
    expect(r.analysis()).toMatchObject({ status: 'paused', spentUsd: 0.4 });
    const stop = { code: 'COST_CAP', message: 'Se alcanzó el tope de gasto de US$\u00a00,20. Subí el tope para seguir.' };
    expect(r.store.getState().runner.error).toEqual(stop);
    expect(r.store.getState().toasts.at(-1)).toMatchObject({ text: stop.message, kind: 'error' });
  });

  it('a cap already reached takes no image', async () => {
    await start([image('img_1')], { ...priced, costCapUsd: 0.5, spentUsd: 0.5 });
    expect(r.all).toHaveLength(0);
    expect(r.analysis().status).toBe('paused');
    expect(r.store.getState().runner.error?.code).toBe('COST_CAP');
  });

  it.each([
    { name: 'a first start', over: { costCapUsd: 0.01 } },
    {
      name: '"Reanudar" of a paused run',
      over: { costCapUsd: 0.01, startedAt: 1, status: 'paused' as const, model: 'modelo-sin-precio', mode: 'cloud' as const },
    },
  ])('$name with a cap and no known price runs every image, warning that the cap cannot stop it', async ({ over }) => {
    const run = start([image('img_1'), image('img_2')], over, { model: 'modelo-sin-precio' });
    await r.settle();
    expect(r.store.getState().toasts.at(-1)).toMatchObject({
      text: 'No se conoce el precio de modelo-sin-precio: el tope de gasto no se puede aplicar y el análisis no se va a pausar. Cargá el precio en Configuración.',
      kind: 'error',
    });
    for (const call of [...r.pending]) call.answer(cells(1), { inputTokens: 1_000_000, outputTokens: 1_000_000 });
    await run;
    expect(r.statuses()).toBe('done done');
    expect(r.analysis().status).toBe('done');
  });

  it("money is a running sum: a substitute's price never re-prices earlier calls", async () => {
    const run = start([image('img_1'), image('img_2')], { ...priced, model: 'gpt-5', provider: 'openai' }, { provider: 'openai', model: 'gpt-5' });
    await r.settle();
    r.pending[0].answer(cells(1), { inputTokens: 1_000_000, outputTokens: 0 });
    await r.settle();
    r.pending[0].answer(cells(1), { inputTokens: 1_000_000, outputTokens: 0 }, { model: 'gpt-5-mini', version: 'gpt-5-mini-2025' });
    await run;
    // 1 M at US$ 1 (the analysis's price), then 1 M at gpt-5-mini's US$ 0.25.
    expect(r.analysis()).toMatchObject({ spentUsd: 1.25, price: { input: 0.25, output: 2 }, usage: { calls: 2, inputTokens: 2_000_000 } });
    expect(r.analysis().modelsUsed).toEqual(['gpt-5', 'gpt-5-mini-2025']);
  });
});

describe('failures', () => {
  const rateText =
    'El proveedor sigue limitando las peticiones después de varios reintentos (o se agotó la cuota diaria). Esperá unos minutos y reanudá. (despacio)';
  it.each([
    { name: 'relay time-out', error: coded('TIMEOUT', 'El proveedor tardó más de 180 s'), image: ['error', TIMEOUT_IMAGE_MESSAGE], stop: null },
    { name: 'provider-layer time-out', error: new ProviderTimeoutError(), image: ['error', TIMEOUT_IMAGE_MESSAGE], stop: null },
    {
      name: 'offline that timed out',
      error: coded('OFFLINE', 'Connection timed out after 10 s'),
      image: ['error', TIMEOUT_IMAGE_MESSAGE],
      stop: null,
    },
    { name: 'offline', error: coded('OFFLINE', 'Sin conexión'), image: ['pending'], stop: { code: 'OFFLINE', message: 'Sin conexión' } },
    { name: 'no key', error: coded('NO_KEY', 'Falta'), image: ['pending'], stop: { code: 'NO_KEY', message: 'Falta' } },
    {
      name: 'serve mode refusing the tab (started again)',
      error: coded('RESTARTED', 'Vireta se reinició'),
      image: ['pending'],
      stop: { code: 'RESTARTED', message: 'Vireta se reinició' },
    },
    { name: 'rate limit', error: coded('RATE_LIMIT', 'despacio'), image: ['pending'], stop: { code: 'RATE_LIMIT', message: rateText } },
    { name: 'provider down fails the image only', error: coded('PROVIDER_DOWN', 'caído'), image: ['error', 'caído'], stop: null },
    { name: 'a plain error', error: new Error('x'), image: ['error', 'x'], stop: null },
    {
      name: 'a cut answer',
      error: new TruncatedResponseError(),
      image: ['error', 'La respuesta se cortó: demasiadas células para una sola imagen. Usá mosaicos más chicos.'],
      stop: null,
    },
  ])('$name', async ({ error, image: [status, message], stop }) => {
    const run = start([image('img_1')]);
    await r.settle();
    r.pending[0].fail(error, true);
    await run;
    const first = r.analysis().images[0];
    expect(first.status).toBe(status);
    expect(first.error).toBe(message);
    expect(r.analysis().status).toBe(stop ? 'paused' : 'done');
    expect(r.store.getState().runner.error).toEqual(stop ?? undefined);
    expect(r.analysis().usage!.calls).toBe(1);
  });

  it('"Reanudar" in a tab serve mode refuses sends nothing and leaves the batch paused for that reason', async () => {
    process.lost = 'refused';
    await start([image('img_1'), image('img_2')], { startedAt: 1, status: 'paused' as const, mode: 'cloud' as const });
    expect(r.all).toHaveLength(0);
    expect(r.statuses()).toBe('pending pending');
    expect(r.analysis().status).toBe('paused');
    const stop = { code: 'RESTARTED', message: 'Vireta se reinició: abrí la dirección nueva' };
    expect(r.store.getState().runner).toMatchObject({ active: false, analysisId: 'a_1', error: stop });
    expect(r.store.getState().toasts.at(-1)).toMatchObject({ text: stop.message, kind: 'error' });
  });

  it("an invalid key pauses after the other image and re-tests the analysis's own provider", async () => {
    const run = start([image('img_1'), image('img_2'), image('img_3')], {
      provider: 'anthropic',
      model: 'claude-sonnet-5-5',
      startedAt: 1,
      mode: 'cloud',
    });
    r.store.setState({ project: { ...r.store.getState().project!, provider: 'openai' } });
    await r.settle();
    r.pending[0].fail(coded('INVALID_KEY', 'clave rechazada'));
    await r.settle();
    expect(r.pending).toHaveLength(1);
    r.pending[0].answer(cells(2));
    await run;
    expect(r.statuses()).toBe('pending done pending');
    expect(r.testKey).toHaveBeenCalledWith('anthropic');
    expect(r.store.getState().toasts.at(-1)?.text).toBe('clave rechazada');
  });

  it('with three tiles and one failing, the image fails and keeps no detection', async () => {
    const run = start([image('img_1', 2305, 100, { detections: [] })]);
    await r.settle();
    expect(r.pending.map((c) => c.region)).toEqual(['0,0', '769,0']);
    r.pending[1].fail(coded('PROVIDER_ERROR', 'segundo mosaico'));
    await r.settle();
    r.pending[0].answer(cells(4));
    await run;
    expect(r.analysis().images[0]).toMatchObject({ status: 'error', error: 'segundo mosaico', detections: [] });
  });

  it("a Cellpose failure that mentions a time-out is its own message, not the AI's", async () => {
    r = rig({ detectionMode: 'local', analyses: [analysis([image('img_1'), image('img_2')])] }, async (id) => {
      if (id === 'img_1') throw 'Cellpose falló: TimeoutError: The read operation timed out';
      throw 'No se pudo ejecutar Python: No such file or directory';
    });
    await r.store.getState().runAnalysis('a_1');
    expect(r.analysis().images[0]).toMatchObject({ status: 'error', error: 'Cellpose falló: TimeoutError: The read operation timed out' });
    expect(r.analysis().images[1].status).toBe('pending');
    expect(r.store.getState().runner.error).toEqual({
      code: 'LOCAL_MODEL',
      message: 'Modelo local: No se pudo ejecutar Python: No such file or directory',
    });
  });
});

describe('a project whose folder goes during a run', () => {
  const GONE_STOP = {
    code: 'GONE',
    message:
      'El proyecto ya no está en la carpeta de proyectos (se borró o se movió, o la carpeta ya no está donde estaba): no se puede leer ninguna de sus imágenes. Cuando vuelva a estar en su lugar, tocá «Reanudar».',
  };

  it('pauses with its reason, fails no picture; "Reanudar" once it is back sends only the pictures not counted', async () => {
    const run = start(['img_1', 'img_2', 'img_3', 'img_4', 'img_5'].map((id) => image(id)));
    await r.settle();
    expect(r.pending.map((c) => c.imageId)).toEqual(['img_1', 'img_2']);
    r.files.gone = true;
    // The first answer frees its worker, whose next picture cannot be read; the other image in flight still counts.
    r.pending[0].answer(cells(2));
    await r.settle();
    r.pending[0].answer(cells(2));
    await run;
    expect(r.statuses()).toBe('done done pending pending pending');
    expect(r.analysis().images.every((i) => i.error === undefined)).toBe(true);
    expect(r.analysis()).toMatchObject({ status: 'paused', usage: { calls: 2 } });
    expect(r.analysis().finishedAt).toBeUndefined();
    expect(r.store.getState().runner).toMatchObject({ active: false, error: GONE_STOP });
    expect(r.store.getState().toasts.at(-1)).toMatchObject({ text: GONE_STOP.message, kind: 'error' });

    // Still gone: "Reanudar" sends nothing and pauses again for the same reason.
    await r.store.getState().runAnalysis('a_1');
    expect(r.all).toHaveLength(2);
    expect(r.statuses()).toBe('done done pending pending pending');
    expect(r.store.getState().runner.error).toEqual(GONE_STOP);

    r.files.gone = false;
    await Promise.all([r.store.getState().runAnalysis('a_1'), r.drain()]);
    expect(r.all.map((c) => c.imageId).sort()).toEqual(['img_1', 'img_2', 'img_3', 'img_4', 'img_5']);
    expect(r.analysis()).toMatchObject({ status: 'done', usage: { calls: 5 } });
    expect(r.store.getState().runner.error).toBeUndefined();
  });

  it.each([
    { name: 'a missing picture in a project that is there fails only its image', probe: undefined },
    { name: 'a project that cannot be asked about fails only that image', probe: 'EIO' },
  ])('$name', async ({ probe }) => {
    const run = start([image('img_1'), image('img_2'), image('img_3')]);
    if (probe) r.io.projectGone = async () => Promise.reject(new Error(probe));
    r.files.missing.add('img_2');
    await r.drain();
    await run;
    expect(r.statuses()).toBe('done error done');
    expect(r.analysis().images[1].error).toBe('No se encontró la imagen: No such file or directory');
    expect(r.analysis().status).toBe('done');
    expect(r.store.getState().runner.error).toBeUndefined();
  });

  it("a provider's failure is the image's own: nobody asks after the folder", async () => {
    const run = start([image('img_1'), image('img_2')]);
    await r.settle();
    r.pending[0].fail(coded('PROVIDER_DOWN', 'caído'));
    await r.drain();
    await run;
    expect(r.statuses()).toBe('error done');
    expect(r.files.probes).toBe(0);
  });

  it('examples whose crops fail because the project went: paused before any picture is sent', async () => {
    const mark = { id: 'm_1', labelId: 'l_cel', shape: 'rect' as const, x: 0.1, y: 0.1, w: 0.1, h: 0.1 };
    const training = { trainingImages: [{ id: 'img_t', name: 't', width: 100, height: 100, addedAt: 0, marks: [mark] }] };
    r = rig({ analyses: [analysis([image('img_1')])], ...training });
    r.files.gone = true;
    await r.store.getState().runAnalysis('a_1');
    expect(r.all).toHaveLength(0);
    expect(r.statuses()).toBe('pending');
    expect(r.analysis().status).toBe('paused');
    expect(r.store.getState().runner.error).toEqual(GONE_STOP);
    expect(r.store.getState().toasts.map((t) => t.text)).toEqual([GONE_STOP.message]);
  });
});

describe('retries keep the hand-made cells', () => {
  it('a retried image keeps its manual detections and forgets its undo steps', async () => {
    const manual = { id: 'd_hand', shape: 'ellipse' as const, x: 0.1, y: 0.1, w: 0.1, h: 0.1, labelId: 'l_cel', source: 'manual' as const };
    r = rig({
      analyses: [
        analysis([image('img_1', 800, 600, { status: 'error', error: 'caído', detections: [manual] })], {
          status: 'done',
          startedAt: 1,
          mode: 'cloud',
          labelsSnapshot: LABELS,
        }),
      ],
    });
    r.store.getState().editDetections('a_1', 'img_1', (list) => [...list, { ...manual, id: 'd_hand2' }]);
    expect(r.store.getState().canUndoDetections('a_1', 'img_1')).toBe(true);
    const run = r.store.getState().runAnalysis('a_1', { retryErrors: true });
    await r.drain(cells(2));
    await run;
    const retried = r.analysis().images[0];
    expect(retried.status).toBe('done');
    expect(retried.error).toBeUndefined();
    expect(retried.detections.map((d) => d.source)).toEqual(['ai', 'ai', 'manual', 'manual']);
    expect(r.store.getState().canUndoDetections('a_1', 'img_1')).toBe(false);
  });

  it('"retry errors" on a cancelled batch runs only the failed images', async () => {
    r = rig({
      analyses: [
        analysis([image('img_1', 800, 600, { status: 'error', error: 'x' }), image('img_2')], {
          status: 'cancelled',
          startedAt: 1,
          mode: 'cloud',
          labelsSnapshot: LABELS,
        }),
      ],
    });
    const run = r.store.getState().runAnalysis('a_1', { retryErrors: true });
    await r.drain();
    await run;
    expect(r.all.map((c) => c.imageId)).toEqual(['img_1']);
    expect(r.statuses()).toBe('done pending');
    expect(r.analysis().status).toBe('cancelled');
  });
});

describe('snapshot', () => {
  it('a resume sends the texts, labels and example boxes of the first start', async () => {
    const mark = { id: 'm_1', labelId: 'l_cel', shape: 'rect' as const, x: 0.1, y: 0.1, w: 0.1, h: 0.1 };
    const run = start(
      [image('img_1'), image('img_2'), image('img_3')],
      {},
      {
        prompt: { about: 'Linfocitos', rules: 'Reglas', versions: [] },
        trainingImages: [{ id: 'img_t', name: 't', width: 100, height: 100, addedAt: 0, marks: [mark] }],
      },
    );
    await r.settle();
    r.store.getState().requestPause();
    await r.drain();
    await run;
    r.store.getState().updateProject((p) => ({
      ...p,
      prompt: { ...p.prompt, about: 'Otra cosa' },
      labels: [{ ...LABELS[0], name: 'Renombrada' }],
      trainingImages: [{ ...p.trainingImages[0], marks: [{ ...mark, x: 0.7 }] }],
    }));
    const resumed = r.store.getState().runAnalysis('a_1');
    await r.settle();
    const texts = r.pending[0].parts.filter((p) => p.kind === 'text').map((p) => (p.kind === 'text' ? p.text : ''));
    expect(texts[0]).toContain('Linfocitos');
    expect(texts[0]).toContain('«Célula»');
    expect(r.pending[0].parts).toContainEqual({ kind: 'image', mime: 'image/jpeg', base64: 'crop-m_1-0.1' });
    await r.drain();
    await resumed;
  });
});
