// A prompt test: the detection of one image with the prompt, labels, examples and settings
// as they are now. Nothing of it is stored: the money it spent, also when it fails after
// paid calls, is added to the session's running total of test spending, never to the project.

import { buildDetectionContext, detectImage, displayForAI, freezeExamples, modeOf, type DetectionResult } from '../../detection';
import { CodedError } from '../../providers/codedError';
import type { TokenUsage } from '../../providers/types';
import type { AppState } from '../../ground/store/types';
import { createTestMeter } from './promptModel';
import { interfaceError } from '../../ground/errors';

export interface TestOutcome {
  result: DetectionResult;
  ms: number;
  at: number;
  usage: TokenUsage;
  /** US$ of this test; undefined when a model that answered has no known price. */
  usd: number | undefined;
}

export const OFFLINE_TEST = 'Sin conexión a internet';

/** Runs the test; a failure rejects with the provider's or the local model's error, its money already recorded. */
export async function runPromptTest(get: () => AppState, imageId: string, now: () => number = () => performance.now()): Promise<TestOutcome> {
  const { project, settings, online } = get();
  if (!project) throw interfaceError('No hay un proyecto abierto');
  const mode = modeOf(project);
  const meter = createTestMeter(settings.prices);
  const io = get().detectionIO({ projectsDir: settings.projectsDir, projectId: project.id, display: displayForAI(project) });
  const t0 = now();
  try {
    if (!online && mode !== 'local') throw new CodedError('OFFLINE', OFFLINE_TEST);
    const { context } = await buildDetectionContext({
      project,
      provider: project.provider,
      model: project.model,
      about: project.prompt.about,
      rules: project.prompt.rules,
      labels: project.labels,
      mode,
      examples: mode === 'local' ? [] : freezeExamples(project),
      local: settings.localModel,
      onUsage: (usage, info) => meter.add(usage, info),
      io,
    });
    const result = await detectImage(context, imageId);
    return { result, ms: now() - t0, at: Date.now(), usage: meter.usage(), usd: meter.usd() };
  } finally {
    io.release(imageId);
    const usd = meter.usd();
    if (usd) get().addPromptTestSpending(project.id, usd);
  }
}
