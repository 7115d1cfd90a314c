// Local-storage keys of the former product name move to the current prefix once, at
// load, before anything reads them.

const FORMER_PREFIX = 'morvantis.';
const CURRENT_PREFIX = 'vireta.';

type KeyedStorage = Pick<Storage, 'length' | 'key' | 'getItem' | 'setItem' | 'removeItem'>;

export function migrateStoragePrefix(storage: KeyedStorage): void {
  try {
    const keys: string[] = [];
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key !== null && key.startsWith(FORMER_PREFIX)) keys.push(key);
    }
    for (const key of keys) {
      const target = CURRENT_PREFIX + key.slice(FORMER_PREFIX.length);
      const value = storage.getItem(key);
      if (value !== null && storage.getItem(target) === null) storage.setItem(target, value);
      storage.removeItem(key);
    }
  } catch {
    // Storage unavailable or full: the keys left over move at the next start.
  }
}
