import { beforeEach, describe, expect, it, vi } from 'vitest';
import { channel } from '../ground/channel.testkit';
import { CodedError, TruncatedResponseError } from './codedError';
import { buildRequest, checkPdfSizes, readAnswer } from './forms';
import { requestProvider } from './requestProvider';
import type { ModelPart } from './types';

vi.mock('../ground/channel', () => import('../ground/channel.testkit').then((kit) => kit.channelModule()));

const PARTS: ModelPart[] = [
  { kind: 'text', text: 'Contá las células' },
  { kind: 'image', mime: 'image/png', base64: 'iVBOR' },
  { kind: 'pdf', name: 'paper.pdf', base64: 'JVBER' },
];

describe('request forms', () => {
  it('gemini', () => {
    expect(buildRequest('gemini', 'gemini-3.8-flash', PARTS)).toEqual({
      provider: 'gemini',
      method: 'POST',
      path: '/v1beta/models/gemini-3.8-flash:generateContent',
      body: {
        contents: [
          {
            role: 'user',
            parts: [
              { text: 'Contá las células' },
              { inline_data: { mime_type: 'image/png', data: 'iVBOR' } },
              { inline_data: { mime_type: 'application/pdf', data: 'JVBER' } },
            ],
          },
        ],
        generationConfig: { responseMimeType: 'application/json', temperature: 0 },
      },
    });
  });

  it('gemini encodes the model id in the path', () => {
    expect(buildRequest('gemini', 'a/b?c', []).path).toBe('/v1beta/models/a%2Fb%3Fc:generateContent');
  });

  it('openai', () => {
    expect(buildRequest('openai', 'gpt-5', PARTS)).toEqual({
      provider: 'openai',
      method: 'POST',
      path: '/v1/chat/completions',
      body: {
        model: 'gpt-5',
        response_format: { type: 'json_object' },
        messages: [
          {
            role: 'user',
            content: [
              { type: 'text', text: 'Contá las células' },
              { type: 'image_url', image_url: { url: 'data:image/png;base64,iVBOR', detail: 'high' } },
              { type: 'file', file: { filename: 'paper.pdf', file_data: 'data:application/pdf;base64,JVBER' } },
            ],
          },
        ],
      },
    });
  });

  it('anthropic', () => {
    expect(buildRequest('anthropic', 'claude-sonnet-5-5', PARTS)).toEqual({
      provider: 'anthropic',
      method: 'POST',
      path: '/v1/messages',
      body: {
        model: 'claude-sonnet-5-5',
        max_tokens: 16000,
        messages: [
          {
            role: 'user',
            content: [
              { type: 'text', text: 'Contá las células' },
              { type: 'image', source: { type: 'base64', media_type: 'image/png', data: 'iVBOR' } },
              { type: 'document', source: { type: 'base64', media_type: 'application/pdf', data: 'JVBER' } },
            ],
          },
        ],
      },
    });
  });
});

describe('checkPdfSizes', () => {
  const pdf = (length: number): ModelPart => ({ kind: 'pdf', name: 'big.pdf', base64: 'A'.repeat(length) });

  it('exactly 30 MiB passes; one more base64 character is refused', () => {
    expect(() => checkPdfSizes([pdf(41943040)])).not.toThrow();
    expect(() => checkPdfSizes([{ kind: 'text', text: 'x' }, pdf(41943041)])).toThrow(
      expect.objectContaining({
        code: 'INTERFACE',
        message: '«big.pdf» supera los 30 MB que admiten los proveedores. Dividilo o comprimilo antes de analizarlo.',
      }),
    );
  });

  it('images are not limited', () => {
    expect(() => checkPdfSizes([{ kind: 'image', mime: 'image/png', base64: 'A'.repeat(41943044) }])).not.toThrow();
  });
});

describe('answer readers', () => {
  it.each([
    {
      name: 'gemini: thought parts left out, thought tokens counted as output',
      provider: 'gemini' as const,
      answer: {
        candidates: [{ content: { parts: [{ text: 'pienso', thought: true }, { text: '{"a"' }, {}, { text: ':1}' }] } }],
        usageMetadata: { promptTokenCount: 10, candidatesTokenCount: 5, thoughtsTokenCount: 7 },
        modelVersion: 'gemini-3.8-flash-001',
      },
      out: { text: '{"a":1}', inputTokens: 10, outputTokens: 12, version: 'gemini-3.8-flash-001' },
    },
    {
      name: 'gemini: empty text without block reason, counts missing',
      provider: 'gemini' as const,
      answer: { candidates: [{ content: { parts: [] } }] },
      out: { text: '', inputTokens: 0, outputTokens: 0, version: undefined },
    },
    {
      name: 'openai',
      provider: 'openai' as const,
      answer: {
        choices: [{ message: { content: '{}' }, finish_reason: 'stop' }],
        usage: { prompt_tokens: 3, completion_tokens: 4 },
        model: 'gpt-5-2026',
      },
      out: { text: '{}', inputTokens: 3, outputTokens: 4, version: 'gpt-5-2026' },
    },
    {
      name: 'openai: no content',
      provider: 'openai' as const,
      answer: { choices: [{ message: { content: null } }], model: 7 },
      out: { text: '', inputTokens: 0, outputTokens: 0, version: undefined },
    },
    {
      name: 'anthropic: only text blocks',
      provider: 'anthropic' as const,
      answer: {
        content: [
          { type: 'text', text: 'a' },
          { type: 'tool_use', text: 'x' },
          { type: 'text', text: 'b' },
        ],
        usage: { input_tokens: 8, output_tokens: 2 },
        model: 'claude-sonnet-5-5',
      },
      out: { text: 'ab', inputTokens: 8, outputTokens: 2, version: 'claude-sonnet-5-5' },
    },
    {
      name: 'an answer that is not an object',
      provider: 'anthropic' as const,
      answer: 'texto suelto',
      out: { text: '', inputTokens: 0, outputTokens: 0, version: undefined },
    },
  ])('$name', ({ provider, answer, out }) => {
    const read = readAnswer(provider, answer);
    expect(read.failure).toBeUndefined();
    expect({ text: read.text, inputTokens: read.inputTokens, outputTokens: read.outputTokens, version: read.version }).toEqual(out);
  });
});

describe('requestProvider', () => {
  beforeEach(() => channel.reset());

  it('sends the form through the relay and answers with usage and model', async () => {
    channel.answer('provider_request', () => ({ choices: [{ message: { content: 'ok' } }], usage: { prompt_tokens: 1, completion_tokens: 2 } }));
    const onUsage = vi.fn();
    const answer = await requestProvider('openai', 'gpt-5', [{ kind: 'text', text: 'hola' }], { onUsage });
    expect(answer).toEqual({ text: 'ok', usage: { calls: 1, inputTokens: 1, outputTokens: 2 }, model: 'gpt-5', version: undefined });
    expect(onUsage).toHaveBeenCalledWith({ calls: 1, inputTokens: 1, outputTokens: 2 }, { model: 'gpt-5', version: undefined });
    expect(channel.calls()[0][1]).toMatchObject({ provider: 'openai', method: 'POST', path: '/v1/chat/completions' });
  });

  const usage = { promptTokenCount: 100, candidatesTokenCount: 50 };
  it.each([
    {
      name: 'gemini MAX_TOKENS',
      provider: 'gemini' as const,
      answer: { candidates: [{ content: { parts: [{ text: '{"cells":[' }] }, finishReason: 'MAX_TOKENS' }], usageMetadata: usage },
      truncated: true,
    },
    {
      name: 'openai length',
      provider: 'openai' as const,
      answer: { choices: [{ message: { content: '[' }, finish_reason: 'length' }], usage: { prompt_tokens: 100, completion_tokens: 50 } },
      truncated: true,
    },
    {
      name: 'anthropic max_tokens',
      provider: 'anthropic' as const,
      answer: { content: [{ type: 'text', text: '[' }], stop_reason: 'max_tokens', usage: { input_tokens: 100, output_tokens: 50 } },
      truncated: true,
    },
    {
      name: 'gemini blocked',
      provider: 'gemini' as const,
      answer: { promptFeedback: { blockReason: 'SAFETY' }, usageMetadata: usage },
      truncated: false,
    },
  ])('$name: usage reported, then the answer refused', async ({ provider, answer, truncated }) => {
    channel.answer('provider_request', () => answer);
    const onUsage = vi.fn();
    const err = await requestProvider(provider, 'm', [], { onUsage }).catch((e: unknown) => e);
    expect(onUsage).toHaveBeenCalledWith({ calls: 1, inputTokens: 100, outputTokens: 50 }, { model: 'm', version: undefined });
    if (truncated) {
      expect(err).toBeInstanceOf(TruncatedResponseError);
      expect(err).toMatchObject({ code: 'BAD_RESPONSE', message: 'La respuesta del modelo se cortó por superar el máximo de tokens de salida.' });
    } else {
      expect(err).toBeInstanceOf(CodedError);
      expect(err).toMatchObject({ code: 'PROVIDER_ERROR', message: 'El proveedor bloqueó la imagen (SAFETY)' });
    }
  });

  it('an oversized PDF sends nothing', async () => {
    const big: ModelPart = { kind: 'pdf', name: 'x.pdf', base64: 'A'.repeat(41943044) };
    await expect(requestProvider('anthropic', 'm', [big])).rejects.toThrow('«x.pdf» supera los 30 MB');
    expect(channel.invoke).not.toHaveBeenCalled();
  });
});
