import { beforeEach, describe, expect, it } from 'vitest';
import { migrateStoragePrefix } from './migrateStorage';

function contents(): Record<string, string> {
  const out: Record<string, string> = {};
  for (let i = 0; i < localStorage.length; i++) {
    const key = localStorage.key(i)!;
    out[key] = localStorage.getItem(key)!;
  }
  return out;
}

describe('migrateStoragePrefix', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    { name: 'moves a key', before: { 'morvantis.settings': 'A' }, after: { 'vireta.settings': 'A' } },
    {
      name: 'the current key wins and the former one goes',
      before: { 'morvantis.settings': 'A', 'vireta.settings': 'B' },
      after: { 'vireta.settings': 'B' },
    },
    {
      name: 'keeps the rest of a long key',
      before: { 'morvantis.quickCount.p_1.training': 'x' },
      after: { 'vireta.quickCount.p_1.training': 'x' },
    },
    {
      name: 'leaves keys without the prefix and its dot',
      before: { morvantis: '1', morvantisX: '2', 'other.key': '3', 'morvantis.a': '4', 'morvantis.b': '5' },
      after: { morvantis: '1', morvantisX: '2', 'other.key': '3', 'vireta.a': '4', 'vireta.b': '5' },
    },
  ])('$name', ({ before, after }) => {
    for (const [k, v] of Object.entries(before)) localStorage.setItem(k, v);
    migrateStoragePrefix(localStorage);
    expect(contents()).toEqual(after);
  });

  it('stops silently when the storage fails', () => {
    const failing = {
      length: 1,
      key: () => 'morvantis.settings',
      getItem: () => 'A',
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
      removeItem: () => {
        throw new Error('never reached');
      },
    };
    expect(() => migrateStoragePrefix(failing)).not.toThrow();
  });
});
