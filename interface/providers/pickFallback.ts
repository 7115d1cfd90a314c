// Choosing a stand-in model from a fresh listing: a stable, general model of the
// newest version, never a preview or a special-purpose variant.

import type { ProviderId } from './catalog';

const UNSTABLE = ['preview', 'exp', 'latest', 'thinking', 'live', 'tts', 'audio', 'image', 'realtime', 'search', 'nano'];
const NUM = String.raw`\d+(?:\.\d+)?`;

const PATTERNS: Record<ProviderId, RegExp[]> = {
  gemini: [new RegExp(`^gemini-${NUM}-flash$`), new RegExp(`^gemini-${NUM}-flash(?!-lite)`), /flash/],
  openai: [new RegExp(`^gpt-${NUM}$`), new RegExp(`^gpt-${NUM}-mini$`), /^gpt-/],
  anthropic: [/sonnet/, /opus/, /haiku/],
};

export function modelVersion(id: string): number {
  const match = new RegExp(NUM).exec(id);
  return match ? Number(match[0]) : 0;
}

export function pickFallbackModel(provider: ProviderId, ids: readonly string[]): string | undefined {
  const candidates = ids.filter((id) => {
    const lower = id.toLowerCase();
    return !UNSTABLE.some((word) => lower.includes(word));
  });
  for (const pattern of PATTERNS[provider] ?? []) {
    let best: string | undefined;
    for (const id of candidates) {
      // Strictly greater keeps the earlier id on a tie.
      if (pattern.test(id) && (best === undefined || modelVersion(id) > modelVersion(best))) best = id;
    }
    if (best !== undefined) return best;
  }
  return candidates[0] ?? ids[0];
}
