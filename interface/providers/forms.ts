// Each provider's own form of the one generation request, and how its answer is read.
// Pure: no request is sent here.

import type { ProviderId } from './catalog';
import { CodedError, TruncatedResponseError } from './codedError';
import type { ModelPart, ProviderCall } from './types';
import { interfaceError } from '../ground/errors';

export const PDF_LIMIT_BYTES = 31457280;
export const ANTHROPIC_MAX_TOKENS = 16000;

/** Fails on the first PDF part too large for any provider, before anything is sent. */
export function checkPdfSizes(parts: readonly ModelPart[]): void {
  for (const part of parts) {
    // Three quarters of the base64 length, padding included: a slight over-estimate errs on the safe side.
    if (part.kind === 'pdf' && (part.base64.length * 3) / 4 > PDF_LIMIT_BYTES) {
      throw interfaceError(`«${part.name}» supera los 30 MB que admiten los proveedores. Dividilo o comprimilo antes de analizarlo.`);
    }
  }
}

function geminiPart(part: ModelPart): unknown {
  if (part.kind === 'text') return { text: part.text };
  if (part.kind === 'pdf') return { inline_data: { mime_type: 'application/pdf', data: part.base64 } };
  return { inline_data: { mime_type: part.mime, data: part.base64 } };
}

function openaiPart(part: ModelPart): unknown {
  if (part.kind === 'text') return { type: 'text', text: part.text };
  if (part.kind === 'pdf') {
    return { type: 'file', file: { filename: part.name, file_data: `data:application/pdf;base64,${part.base64}` } };
  }
  return { type: 'image_url', image_url: { url: `data:${part.mime};base64,${part.base64}`, detail: 'high' } };
}

function anthropicPart(part: ModelPart): unknown {
  if (part.kind === 'text') return { type: 'text', text: part.text };
  if (part.kind === 'pdf') {
    return { type: 'document', source: { type: 'base64', media_type: 'application/pdf', data: part.base64 } };
  }
  return { type: 'image', source: { type: 'base64', media_type: part.mime, data: part.base64 } };
}

export function buildRequest(provider: ProviderId, model: string, parts: readonly ModelPart[]): ProviderCall {
  switch (provider) {
    case 'gemini':
      return {
        provider,
        method: 'POST',
        path: `/v1beta/models/${encodeURIComponent(model)}:generateContent`,
        body: {
          contents: [{ role: 'user', parts: parts.map(geminiPart) }],
          generationConfig: { responseMimeType: 'application/json', temperature: 0 },
        },
      };
    case 'openai':
      return {
        provider,
        method: 'POST',
        path: '/v1/chat/completions',
        body: {
          model,
          response_format: { type: 'json_object' },
          messages: [{ role: 'user', content: parts.map(openaiPart) }],
        },
      };
    case 'anthropic':
      return {
        provider,
        method: 'POST',
        path: '/v1/messages',
        body: {
          model,
          max_tokens: ANTHROPIC_MAX_TOKENS,
          messages: [{ role: 'user', content: parts.map(anthropicPart) }],
        },
      };
  }
}

export interface ReadAnswer {
  text: string;
  inputTokens: number;
  outputTokens: number;
  version?: string;
  /** Raised only after the usage has been reported: cut and blocked answers still cost tokens. */
  failure?: Error;
}

type Json = Record<string, unknown>;

function obj(value: unknown): Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Json) : {};
}

function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function versionOf(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function readGemini(answer: Json): ReadAnswer {
  const candidate = obj(list(answer.candidates)[0]);
  const text = list(obj(candidate.content).parts)
    .map(obj)
    .filter((part) => !part.thought)
    .map((part) => textOf(part.text))
    .join('');
  const usage = obj(answer.usageMetadata);
  const read: ReadAnswer = {
    text,
    inputTokens: count(usage.promptTokenCount),
    outputTokens: count(usage.candidatesTokenCount) + count(usage.thoughtsTokenCount),
    version: versionOf(answer.modelVersion),
  };
  const blockReason = obj(answer.promptFeedback).blockReason;
  if (text === '' && blockReason) {
    read.failure = new CodedError('PROVIDER_ERROR', `El proveedor bloqueó la imagen (${String(blockReason)})`);
  } else if (candidate.finishReason === 'MAX_TOKENS') {
    read.failure = new TruncatedResponseError();
  }
  return read;
}

function readOpenai(answer: Json): ReadAnswer {
  const choice = obj(list(answer.choices)[0]);
  const usage = obj(answer.usage);
  return {
    text: textOf(obj(choice.message).content),
    inputTokens: count(usage.prompt_tokens),
    outputTokens: count(usage.completion_tokens),
    version: versionOf(answer.model),
    failure: choice.finish_reason === 'length' ? new TruncatedResponseError() : undefined,
  };
}

function readAnthropic(answer: Json): ReadAnswer {
  const usage = obj(answer.usage);
  return {
    text: list(answer.content)
      .map(obj)
      .filter((block) => block.type === 'text')
      .map((block) => textOf(block.text))
      .join(''),
    inputTokens: count(usage.input_tokens),
    outputTokens: count(usage.output_tokens),
    version: versionOf(answer.model),
    failure: answer.stop_reason === 'max_tokens' ? new TruncatedResponseError() : undefined,
  };
}

export function readAnswer(provider: ProviderId, answer: unknown): ReadAnswer {
  const json = obj(answer);
  if (provider === 'gemini') return readGemini(json);
  if (provider === 'openai') return readOpenai(json);
  return readAnthropic(json);
}
