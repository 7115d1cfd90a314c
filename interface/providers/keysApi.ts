// Where API keys live. The desktop keeps them in the system's credential store and
// never hands one back; the browser development build keeps them in local storage.

import { invoke, IS_DESKTOP } from '../ground/channel';
import type { ProviderId } from './catalog';

export const DEV_KEY_PREFIX = 'vireta.devkey.';

export function readDevKey(provider: ProviderId): string {
  try {
    return localStorage.getItem(DEV_KEY_PREFIX + provider) ?? '';
  } catch {
    return '';
  }
}

export const keysApi = {
  async set(provider: ProviderId, key: string): Promise<void> {
    if (IS_DESKTOP) {
      await invoke('set_api_key', { provider, key });
      return;
    }
    localStorage.setItem(DEV_KEY_PREFIX + provider, key.trim());
  },

  async has(provider: ProviderId): Promise<boolean> {
    if (IS_DESKTOP) return (await invoke<boolean>('has_api_key', { provider })) === true;
    return readDevKey(provider) !== '';
  },

  async remove(provider: ProviderId): Promise<void> {
    if (IS_DESKTOP) {
      await invoke('delete_api_key', { provider });
      return;
    }
    localStorage.removeItem(DEV_KEY_PREFIX + provider);
  },
};
