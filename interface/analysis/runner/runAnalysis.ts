// Drives one analysis through detection: the snapshot at the first start, the example
// crops once, two images in flight in cloud mode (one otherwise), the results written
// through the store as each image ends, usage and money after every call, the spending
// cap, and the failures that stop the whole run.

import {
  buildDetectionContext,
  detectImage,
  displayForAI,
  frozenTexts,
  LocalModelError,
  modeOf,
  runExamples,
  analysisSnapshot,
  warmImage,
  type DetectionContext,
} from '../../detection';
import type { Analysis, AnalysisImage, DetectionMode, Project } from '../../projects/types';
import { errorText, toCodedError } from '../../providers/codedError';
import { pluralize } from '../../ground/format';
import type { AppState } from '../../ground/store/types';
import { findAnalysis, withAnalysis, withImage } from '../records';
import {
  capReached,
  capUnenforceable,
  capStop,
  isTimeoutError,
  NO_PRICE_FOR_CAP,
  processStop,
  projectGoneStop,
  stopReasonFor,
  TIMEOUT_IMAGE_MESSAGE,
  withCallUsage,
  type StopReason,
} from './stops';

type Get = () => AppState;

export interface RunOptions {
  /** Every image in error goes back to pending first. */
  retryErrors?: boolean;
  /** That image, when in error, goes back to pending first. */
  retryImageId?: string;
}

export const CLOUD_WORKERS = 2;

function resetImage(image: AnalysisImage): AnalysisImage {
  const next: AnalysisImage = { ...image, status: 'pending' };
  delete next.error;
  delete next.issues;
  return next;
}

function startRecord(analysis: Analysis, project: Project, get: Get, now: number, retry: Set<string>): Analysis {
  const first = analysis.startedAt === undefined;
  const snapshot = first ? analysisSnapshot(project, get().settings, now) : {};
  return {
    ...analysis,
    ...snapshot,
    ...(first && snapshot.price ? { spentUsd: 0 } : {}),
    status: 'running',
    images: analysis.images.map((i) => (retry.has(i.id) ? resetImage(i) : i)),
  };
}

/** The images a start would put back to pending. */
function retriedIds(analysis: Analysis, options: RunOptions): Set<string> {
  return new Set(analysis.images.filter((i) => i.status === 'error' && (options.retryErrors || i.id === options.retryImageId)).map((i) => i.id));
}

export async function runAnalysis(get: Get, analysisId: string, options: RunOptions = {}): Promise<void> {
  const state = get();
  const project = state.project;
  const analysis = findAnalysis(project, analysisId);
  if (state.runner.active || !project || !analysis || analysis.locked) return;
  // A tab serve mode refuses can send nothing: the batch stays as it is, paused for that reason.
  const refused = processStop();
  if (refused?.code === 'RESTARTED') {
    state.setRunner({ analysisId, error: refused });
    state.toast(refused.message, 'error');
    return;
  }

  // A cap without a price cannot stop the run; it runs, and says so loudly (the batch keeps a banner too).
  const mode: DetectionMode = analysis.startedAt === undefined ? modeOf(project) : modeOf(analysis);
  if (capUnenforceable(analysis, mode, state.settings.prices, project.model)) state.toast(NO_PRICE_FOR_CAP(analysis.model ?? project.model), 'error');

  const t0 = Date.now();
  state.setRunner({ analysisId, active: true, pauseRequested: false, cancelRequested: false, error: undefined });
  const retry = retriedIds(analysis, options);
  // A cancelled batch keeps its skipped images skipped when only the failed ones are retried.
  const onlyRetried = analysis.status === 'cancelled' && retry.size > 0;
  const update = (transform: (a: Analysis) => Analysis) => get().updateProject((p) => withAnalysis(p, analysisId, transform));
  update((a) => startRecord(a, project, get, t0, retry));

  const started = findAnalysis(get().project, analysisId)!;
  const prices = () => get().settings.prices;
  const runProject = get().project!;
  const { about, rules } = frozenTexts(started, runProject);
  const config = started.runConfig;
  const display = config ? config.display : displayForAI(runProject);
  const io = get().detectionIO({ projectsDir: get().settings.projectsDir, projectId: runProject.id, display });
  const current = get().settings.localModel;

  let context: DetectionContext;
  try {
    const built = await buildDetectionContext({
      project: runProject,
      provider: started.provider ?? runProject.provider,
      model: started.model ?? runProject.model,
      about,
      rules,
      labels: started.labelsSnapshot ?? runProject.labels,
      mode: modeOf(started),
      tiling: config?.tiling,
      examples: runExamples(runProject, config?.examples, config?.exampleMarkIds),
      // The interpreter and the processor switch follow this computer's settings; only
      // the model and diameter are part of the analysis.
      local: config?.local ? { ...current, model: config.local.model, diameter: config.local.diameter } : current,
      onUsage: (usage, info) => update((a) => withCallUsage(a, usage, info, prices())),
      io,
    });
    context = built.context;
    // Crops that failed because the process or the project is gone: the pictures would fail alike.
    const lost = built.failedCrops.length > 0 ? (processStop() ?? (await projectGoneStop(io))) : undefined;
    if (lost) {
      io.close?.();
      return finishRun(get, analysisId, t0, lost, onlyRetried);
    }
    if (built.failedCrops.length > 0) {
      get().toast(
        `No se pudo recortar ${pluralize(built.failedCrops.length, 'ejemplo', 'ejemplos')} del entrenamiento (¿se borró su imagen?); el análisis sigue sin ${built.failedCrops.length === 1 ? 'él' : 'ellos'}.`,
        'error',
      );
    }
  } catch (err) {
    const code = err instanceof LocalModelError ? 'LOCAL_MODEL' : 'PROVIDER_ERROR';
    io.close?.();
    return finishRun(get, analysisId, t0, { code, message: errorText(err) }, onlyRetried);
  }

  const queue = started.images.filter((i) => i.status === 'pending' && (!onlyRetried || retry.has(i.id))).map((i) => i.id);
  let stop: StopReason | undefined;
  const analysisNow = () => findAnalysis(get().project, analysisId);
  const checkCap = () => {
    const a = analysisNow();
    if (a && capReached(a, prices())) stop = capStop(a.costCapUsd!);
  };
  checkCap();

  const setImage = (imageId: string, transform: (i: AnalysisImage) => AnalysisImage) => update((a) => withImage(a, imageId, transform));

  const worker = async () => {
    while (queue.length > 0) {
      const { pauseRequested, cancelRequested } = get().runner;
      if (pauseRequested || cancelRequested || stop) return;
      const imageId = queue.shift()!;
      setImage(imageId, (i) => {
        const next: AnalysisImage = { ...i, status: 'running' };
        delete next.error;
        delete next.issues;
        return next;
      });
      const t = Date.now();
      try {
        const detecting = detectImage(context, imageId);
        // The next image's first requests are prepared while this one's are in flight,
        // after this image's own first pictures.
        if (context.mode === 'cloud' && queue.length > 0) warmImage(context, queue[0], CLOUD_WORKERS);
        const result = await detecting;
        setImage(imageId, (i) => {
          // Cells marked by hand on a failed image are the user's work: a retry keeps them.
          const manual = i.detections.filter((d) => d.source === 'manual');
          const next: AnalysisImage = { ...i, status: 'done', detections: [...result.detections, ...manual], durationMs: Date.now() - t };
          if (result.issues.length > 0) next.issues = result.issues;
          else delete next.issues;
          return next;
        });
        // Undo would bring back the list this result replaced.
        get().clearDetectionHistory(analysisId, imageId);
      } catch (err) {
        if (err instanceof LocalModelError) {
          stop = { code: 'LOCAL_MODEL', message: `Modelo local: ${err.message}` };
          setImage(imageId, (i) => ({ ...i, status: 'pending' }));
          return;
        }
        const coded = toCodedError(err);
        const timedOut = isTimeoutError(err);
        // A picture that could not be read because the project's folder went: every picture would meet it.
        const stopping = timedOut ? undefined : (stopReasonFor(coded) ?? (await projectGoneStop(context.io, err)));
        if (stopping) {
          stop ??= stopping;
          setImage(imageId, (i) => ({ ...i, status: 'pending' }));
          return;
        }
        const message = timedOut ? TIMEOUT_IMAGE_MESSAGE : errorText(coded);
        setImage(imageId, (i) => ({ ...i, status: 'error', error: message, durationMs: Date.now() - t }));
      } finally {
        context.io.release(imageId);
      }
      if (queue.length > 0 && !stop) checkCap();
    }
  };
  await Promise.all(Array.from({ length: context.mode === 'cloud' ? CLOUD_WORKERS : 1 }, worker));
  io.close?.();
  return finishRun(get, analysisId, t0, stop, onlyRetried);
}

export async function finishRun(get: Get, analysisId: string, t0: number, stop: StopReason | undefined, onlyRetried = false): Promise<void> {
  const now = Date.now();
  const { runner } = get();
  get().updateProject((p) =>
    withAnalysis(p, analysisId, (a) => {
      const images = a.images.map((i) => (i.status === 'running' ? { ...i, status: 'pending' as const } : i));
      const pendingLeft = images.some((i) => i.status === 'pending');
      // With nothing left to analyse the run is done, whatever stopped it last: a pause
      // pressed during the final images must not leave a batch that can never finish.
      let status: Analysis['status'];
      if (!pendingLeft) status = 'done';
      else if (stop) status = 'paused';
      else if (runner.cancelRequested || onlyRetried) status = 'cancelled';
      else status = 'paused';
      return {
        ...a,
        images,
        status,
        durationMs: (a.durationMs ?? 0) + (now - t0),
        ...(status === 'done' || status === 'cancelled' ? { finishedAt: now } : {}),
      };
    }),
  );
  get().setRunner({ active: false, pauseRequested: false, cancelRequested: false, error: stop });
  await get().saveNow();
  if (!stop) return;
  get().toast(stop.message, 'error');
  if (stop.code === 'INVALID_KEY') {
    // The key that failed is the one of the provider frozen in the analysis.
    const provider = findAnalysis(get().project, analysisId)?.provider ?? get().project?.provider;
    if (provider) void get().testKey(provider);
  }
}
