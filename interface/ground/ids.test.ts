import { describe, expect, it } from 'vitest';
import { makeId, type IdPrefix } from './ids';

const NATIVE_ID = /^[A-Za-z0-9_-]{1,64}$/;
const PREFIXES: IdPrefix[] = ['p_', 'img_', 'l_', 'm_', 'ref_', 'd_', 'a_', 'v_', 'c_', 'doc_', 'it_', 'q_', 't_', 'pend_'];

describe('makeId', () => {
  it.each(PREFIXES.map((prefix) => ({ name: prefix, prefix })))('$name with a UUID generator', ({ prefix }) => {
    const id = makeId(prefix);
    expect(id).toMatch(new RegExp(`^${prefix}[0-9a-f]{16}$`));
    expect(id).toMatch(NATIVE_ID);
  });

  it('takes the first 16 hexadecimal digits of the UUID', () => {
    const uuid = () => '0123abcd-4567-4ef0-89ab-cdef01234567';
    expect(makeId('doc_', { randomUUID: uuid })).toBe('doc_0123abcd45674ef0');
  });

  it.each([
    { name: 'random bytes of the platform', source: { getRandomValues: (a: Uint8Array<ArrayBuffer>) => globalThis.crypto.getRandomValues(a) } },
    { name: 'no random source at all', source: {} },
  ])('without a UUID generator still gives 16 hexadecimal digits: $name', ({ source }) => {
    const ids = new Set<string>();
    for (let i = 0; i < 200; i++) {
      const id = makeId('img_', source);
      expect(id).toMatch(/^img_[0-9a-f]{16}$/);
      expect(id).toMatch(NATIVE_ID);
      ids.add(id);
    }
    expect(ids.size).toBe(200);
  });

  it('writes the random bytes as hexadecimal digits', () => {
    const fill = (a: Uint8Array<ArrayBuffer>) => (a.set([0x00, 0x0f, 0x10, 0xab, 0xff, 0x01, 0x80, 0x7e]), a);
    expect(makeId('p_', { getRandomValues: fill })).toBe('p_000f10abff01807e');
  });

  it('does not repeat', () => {
    const ids = new Set(Array.from({ length: 1000 }, () => makeId('t_')));
    expect(ids.size).toBe(1000);
  });
});
