import { vi } from 'vitest';

/** Local storage with no room left: every write is refused as a browser refuses it. */
export function fullLocalStorage(): void {
  const real = localStorage;
  vi.stubGlobal('localStorage', {
    get length() {
      return real.length;
    },
    key: (i: number) => real.key(i),
    getItem: (k: string) => real.getItem(k),
    removeItem: (k: string) => real.removeItem(k),
    clear: () => real.clear(),
    setItem: () => {
      throw new DOMException('lleno', 'QuotaExceededError');
    },
  });
}
