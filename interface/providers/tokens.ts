// Input tokens one image costs at each provider, from its size as sent; used by the
// run estimate before anything is sent.

import type { ProviderId } from './catalog';

export function estimateImageTokens(provider: ProviderId, w: number, h: number): number {
  switch (provider) {
    case 'gemini':
      if (w <= 384 && h <= 384) return 258;
      return Math.ceil(w / 768) * Math.ceil(h / 768) * 258;
    case 'openai': {
      // Fit within 2048 px, then shrink the shorter side to 768 px, and count 512 px tiles.
      const s = Math.min(1, 2048 / Math.max(w, h));
      const w1 = w * s;
      const h1 = h * s;
      const a = Math.min(1, 768 / Math.min(w1, h1));
      return 85 + 170 * Math.ceil((w1 * a) / 512) * Math.ceil((h1 * a) / 512);
    }
    case 'anthropic': {
      const r = Math.min(1, 1568 / Math.max(w, h));
      return Math.ceil((w * r * h * r) / 750);
    }
  }
}
