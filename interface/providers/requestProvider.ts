// One generation request in the provider's own form, read back as a `ModelAnswer`.

import type { ProviderId } from './catalog';
import { buildRequest, checkPdfSizes, readAnswer } from './forms';
import { providerRequest } from './relay';
import type { ModelAnswer, ModelPart, RequestOptions } from './types';

export async function requestProvider(
  provider: ProviderId,
  model: string,
  parts: readonly ModelPart[],
  options: RequestOptions = {},
): Promise<ModelAnswer> {
  checkPdfSizes(parts);
  const call = buildRequest(provider, model, parts);
  const answer = await providerRequest(call.provider, call.method, call.path, call.body);
  const read = readAnswer(provider, answer);
  const usage = { calls: 1, inputTokens: read.inputTokens, outputTokens: read.outputTokens };
  options.onUsage?.(usage, { model, version: read.version });
  if (read.failure) throw read.failure;
  return { text: read.text, usage, model, version: read.version };
}
