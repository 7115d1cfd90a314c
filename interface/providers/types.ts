// Shapes shared by everything that asks a provider for a generation.

import type { ProviderId } from './catalog';

/** One piece of a request; any kind other than "text" and "pdf" travels as an image. */
export type ModelPart =
  { kind: 'text'; text: string } | { kind: 'pdf'; name: string; base64: string } | { kind: 'image'; mime: string; base64: string };

export interface TokenUsage {
  calls: number;
  inputTokens: number;
  outputTokens: number;
}

export interface ModelAnswer {
  text: string;
  usage: TokenUsage;
  /** The model that was actually asked: the substitute after a fallback. */
  model: string;
  /** The model string the provider reports, when it reports one. */
  version?: string;
}

export interface RequestOptions {
  /** Called once per answered request, also when the answer is then refused as cut or blocked. */
  onUsage?: (usage: TokenUsage, info: { model: string; version?: string }) => void;
}

export type HttpMethod = 'GET' | 'POST';

export interface ProviderCall {
  provider: ProviderId;
  method: HttpMethod;
  path: string;
  body?: unknown;
}
