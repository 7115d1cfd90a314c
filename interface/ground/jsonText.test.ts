import { describe, expect, it } from 'vitest';
import { jsonText, LONG_TEXT } from './jsonText';

describe('jsonText', () => {
  const long = 'ñ'.repeat(LONG_TEXT);
  it.each([
    ['a record of small values', { id: 'p_1', n: 1.5, list: [1, 'a', null, { deep: [true] }], gone: undefined }],
    ['a long text deep in it', { id: 'p_1', context: { journal: [{ text: 'a' }] }, notes: [{ text: long }] }],
    ['a long text alone', long],
  ])('writes %s as JSON.stringify does, indented or not', (_, value) => {
    for (const space of [undefined, 2]) expect(jsonText(value, space) === JSON.stringify(value, null, space)).toBe(true);
  });
});
