// API-key state of the store: whether each provider has a key and whether the last
// test with it listed the models.

import type { SliceCreator } from '../ground/store/types';
import { PROVIDER_IDS, type ProviderId } from './catalog';
import { toCodedError } from './codedError';
import { keysApi } from './keysApi';
import { listModels } from './listing';
import { pickFallbackModel } from './pickFallback';

export type KeyStatus = 'unknown' | 'missing' | 'valid' | 'invalid' | 'checking' | 'offline';

export interface KeysSlice {
  keyStatus: Record<ProviderId, KeyStatus>;
  keyError: Partial<Record<ProviderId, string>>;
  /** Per provider, why the last test could not judge the key (the provider busy or not answering). */
  keyNotice: Partial<Record<ProviderId, string>>;
  availableModels: Partial<Record<ProviderId, string[]>>;
  /**
   * Per provider, which stored key the state speaks of: raised each time a key is saved or
   * removed, so an answer obtained with the key before counts for nothing after.
   */
  keyGeneration: Record<ProviderId, number>;
  /** Asks the key store for the provider given, or for all three one after the other. */
  refreshKeyStatus: (provider?: ProviderId) => Promise<void>;
  /** Lists the models with the stored key, or with `keyOverride` without storing it. */
  /** Tests the stored key; the verdict is the provider's everywhere (badges, banners, runs). */
  testKey: (provider: ProviderId) => Promise<boolean>;
  /**
   * A call with the stored key is being sent. The function returned marks that key good when
   * the provider answers the call, unless it has been saved over or removed in the meantime.
   */
  storedKeyCall: (provider: ProviderId) => () => void;
  /** A key was saved (`stored`) or removed: nothing said of the one before holds for it. */
  storedKeyChanged: (provider: ProviderId, stored: boolean) => void;
}

/**
 * A verdict on one key: its status, the provider's message or why it was not judged, its models.
 * A typed key that could not be judged has no status of its own.
 */
export interface KeyVerdict {
  status?: KeyStatus;
  error?: string;
  notice?: string;
  models?: string[];
}

/** The state a stored key keeps on refresh: a test result stays, anything else is untested. */
export function statusWithKey(current: KeyStatus): KeyStatus {
  return current === 'valid' || current === 'invalid' ? current : 'unknown';
}

/** Failures that say nothing about the key: the provider was busy, failing or too slow. */
const UNJUDGED_CODES: ReadonlySet<string> = new Set(['RATE_LIMIT', 'PROVIDER_DOWN', 'TIMEOUT']);

export function judgesKey(code: string): boolean {
  return !UNJUDGED_CODES.has(code);
}

/** What a test that could not judge the key says, with the provider's own message. */
export function unjudgedNotice(code: string, message: string, typed = false): string {
  const why = code === 'RATE_LIMIT' ? 'El proveedor está limitando las peticiones o se agotó la cuota' : 'El proveedor no responde';
  const stored = typed ? ' La clave escrita no está guardada: usá «Guardar» para guardarla.' : '';
  return `${why}; la clave no se pudo verificar. Probá de nuevo en un rato. (${message})${stored}`;
}

/** The state a failed test leaves: no connection and no key are not the key's fault. */
export function statusAfterFailure(code: string): KeyStatus {
  if (code === 'OFFLINE') return 'offline';
  if (code === 'NO_KEY') return 'missing';
  return 'invalid';
}

/**
 * Tests a typed key that is not stored. The verdict belongs to the card it was typed on:
 * nothing is stored, so the provider's status elsewhere must not change with it.
 */
export async function testTypedKey(provider: ProviderId, key: string): Promise<KeyVerdict> {
  try {
    return { status: 'valid', models: await listModels(provider, key) };
  } catch (err) {
    const failure = toCodedError(err);
    if (judgesKey(failure.code)) return { status: statusAfterFailure(failure.code), error: failure.message };
    // No verdict and nothing stored: the card goes on showing what the key store holds.
    return { notice: unjudgedNotice(failure.code, failure.message, true) };
  }
}

function without<T>(record: Partial<Record<ProviderId, T>>, provider: ProviderId): Partial<Record<ProviderId, T>> {
  const next = { ...record };
  delete next[provider];
  return next;
}

export const createKeysSlice: SliceCreator<KeysSlice> = (set, get) => {
  // Only the latest test of a provider may write its result: an older one that
  // answers late would show the verdict on a key that has since been replaced.
  const latestTest: Partial<Record<ProviderId, number>> = {};
  // The verdict before the tests under way, which a test that cannot judge the key restores.
  const verdictBefore: Partial<Record<ProviderId, { status: KeyStatus; error?: string }>> = {};

  const setStatus = (provider: ProviderId, status: KeyStatus) => set((s) => ({ keyStatus: { ...s.keyStatus, [provider]: status } }));

  const keyAccepted = (provider: ProviderId, generation: number) => {
    const { keyStatus, keyError, keyNotice, keyGeneration } = get();
    // The answer was obtained with a key that is no longer stored, or there is none now.
    if (keyGeneration[provider] !== generation || keyStatus[provider] === 'missing') return;
    // A test under way gives its own verdict; should it not judge the key, this one stands.
    if (keyStatus[provider] === 'checking') {
      verdictBefore[provider] = { status: 'valid' };
      return;
    }
    if (keyStatus[provider] === 'valid' && keyError[provider] === undefined && keyNotice[provider] === undefined) return;
    set((s) => ({
      keyStatus: { ...s.keyStatus, [provider]: 'valid' },
      keyError: without(s.keyError, provider),
      keyNotice: without(s.keyNotice, provider),
    }));
  };

  return {
    keyStatus: { gemini: 'unknown', openai: 'unknown', anthropic: 'unknown' },
    keyError: {},
    keyNotice: {},
    availableModels: {},
    keyGeneration: { gemini: 0, openai: 0, anthropic: 0 },

    refreshKeyStatus: async (provider) => {
      for (const id of provider ? [provider] : PROVIDER_IDS) {
        let stored: boolean;
        try {
          stored = await keysApi.has(id);
        } catch {
          stored = false;
        }
        setStatus(id, stored ? statusWithKey(get().keyStatus[id]) : 'missing');
      }
    },

    testKey: async (provider) => {
      const run = (latestTest[provider] ?? 0) + 1;
      latestTest[provider] = run;
      const { keyStatus, keyError, keyGeneration } = get();
      const generation = keyGeneration[provider];
      // A verdict on a key that has since been saved over or removed belongs to no key.
      const current = () => latestTest[provider] === run && get().keyGeneration[provider] === generation;
      if (keyStatus[provider] !== 'checking') verdictBefore[provider] = { status: keyStatus[provider], error: keyError[provider] };
      set((s) => ({
        keyStatus: { ...s.keyStatus, [provider]: 'checking' },
        keyError: without(s.keyError, provider),
        keyNotice: without(s.keyNotice, provider),
      }));
      try {
        const models = await listModels(provider);
        if (!current()) return true;
        set((s) => ({
          keyStatus: { ...s.keyStatus, [provider]: 'valid' },
          availableModels: { ...s.availableModels, [provider]: models },
        }));
        const { settings, setSettings } = get();
        if (models.length > 0 && !models.includes(settings.models[provider])) {
          const pick = pickFallbackModel(provider, models);
          if (pick) setSettings({ models: { ...settings.models, [provider]: pick } });
        }
        return true;
      } catch (err) {
        const failure = toCodedError(err);
        if (!current()) return false;
        if (judgesKey(failure.code)) {
          set((s) => ({
            keyStatus: { ...s.keyStatus, [provider]: statusAfterFailure(failure.code) },
            keyError: { ...s.keyError, [provider]: failure.message },
          }));
        } else {
          // A busy provider is no verdict on a key that may have worked a minute ago.
          const kept = verdictBefore[provider] ?? { status: 'unknown' };
          set((s) => ({
            keyStatus: { ...s.keyStatus, [provider]: kept.status },
            keyError: kept.error === undefined ? without(s.keyError, provider) : { ...s.keyError, [provider]: kept.error },
            keyNotice: { ...s.keyNotice, [provider]: unjudgedNotice(failure.code, failure.message) },
          }));
        }
        return false;
      }
    },

    storedKeyCall: (provider) => {
      const generation = get().keyGeneration[provider];
      return () => keyAccepted(provider, generation);
    },

    storedKeyChanged: (provider, stored) => {
      // A test of the former key may still be under way: its verdict must not come back.
      delete verdictBefore[provider];
      set((s) => ({
        keyGeneration: { ...s.keyGeneration, [provider]: s.keyGeneration[provider] + 1 },
        keyStatus: { ...s.keyStatus, [provider]: stored ? 'unknown' : 'missing' },
        keyError: without(s.keyError, provider),
        keyNotice: without(s.keyNotice, provider),
      }));
    },
  };
};
