// The listing of the models a key may use: it is also the key test.

import type { ProviderId } from './catalog';
import { providerRequest } from './relay';

export const GEMINI_PAGE_SIZE = 200;
export const ANTHROPIC_PAGE_SIZE = 1000;
// A provider that keeps announcing more pages must not keep the key test going forever.
export const MAX_LIST_PAGES = 20;

const GEMINI_EXCLUDED = ['embedding', 'tts', 'image-generation', 'audio'];
const OPENAI_PREFIX = /^(gpt-4o|gpt-4\.1|gpt-5|o\d)/;
const OPENAI_EXCLUDED = ['audio', 'realtime', 'search', 'transcribe', 'tts', 'image'];

type Json = Record<string, unknown>;

function entries(value: unknown): Json[] {
  return Array.isArray(value) ? value.filter((v): v is Json => typeof v === 'object' && v !== null) : [];
}

function descending(a: string, b: string): number {
  return a < b ? 1 : a > b ? -1 : 0;
}

/** Generation models of one Gemini listing page, without the "models/" prefix. */
export function geminiModelIds(page: unknown): string[] {
  return entries((page as Json | null)?.models)
    .filter((m) => {
      const methods = m.supportedGenerationMethods;
      return Array.isArray(methods) && methods.includes('generateContent');
    })
    .map((m) => (typeof m.name === 'string' ? m.name : ''))
    .filter((name) => name.includes('gemini') && !GEMINI_EXCLUDED.some((word) => name.includes(word)))
    .map((name) => name.replace(/^models\//, ''));
}

export function openaiModelIds(page: unknown): string[] {
  return entries((page as Json | null)?.data)
    .map((m) => (typeof m.id === 'string' ? m.id : ''))
    .filter((id) => OPENAI_PREFIX.test(id) && !OPENAI_EXCLUDED.some((word) => id.includes(word)))
    .sort(descending);
}

export function anthropicModelIds(page: unknown): string[] {
  return entries((page as Json | null)?.data)
    .map((m) => m.id)
    .filter((id): id is string => typeof id === 'string');
}

async function listGemini(keyOverride?: string): Promise<string[]> {
  const ids: string[] = [];
  let token = '';
  for (let page = 0; page < MAX_LIST_PAGES; page++) {
    const query = `pageSize=${GEMINI_PAGE_SIZE}` + (token ? `&pageToken=${encodeURIComponent(token)}` : '');
    const answer = (await providerRequest('gemini', 'GET', `/v1beta/models?${query}`, undefined, keyOverride)) as Json;
    for (const id of geminiModelIds(answer)) ids.push(id);
    const next = answer?.nextPageToken;
    if (typeof next !== 'string' || next === '' || next === token) break;
    token = next;
  }
  return ids.sort(descending);
}

async function listAnthropic(keyOverride?: string): Promise<string[]> {
  const ids: string[] = [];
  let after = '';
  for (let page = 0; page < MAX_LIST_PAGES; page++) {
    const query = `limit=${ANTHROPIC_PAGE_SIZE}` + (after ? `&after_id=${encodeURIComponent(after)}` : '');
    const answer = (await providerRequest('anthropic', 'GET', `/v1/models?${query}`, undefined, keyOverride)) as Json;
    for (const id of anthropicModelIds(answer)) ids.push(id);
    const last = answer?.last_id;
    if (answer?.has_more !== true || typeof last !== 'string' || last === '' || last === after) break;
    after = last;
  }
  return ids;
}

/** Model ids usable for generation; rejects with the request's `CodedError`. */
export async function listModels(provider: ProviderId, keyOverride?: string): Promise<string[]> {
  if (provider === 'gemini') return listGemini(keyOverride);
  if (provider === 'anthropic') return listAnthropic(keyOverride);
  return openaiModelIds(await providerRequest('openai', 'GET', '/v1/models', undefined, keyOverride));
}
