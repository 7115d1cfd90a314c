import { describe, expect, it } from 'vitest';
import { jsonTooDeep } from './jsonDepth';

describe('jsonTooDeep', () => {
  it.each([
    { name: 'at the limit', text: '['.repeat(3) + ']'.repeat(3), deep: false },
    { name: 'one past it', text: '['.repeat(4) + ']'.repeat(4), deep: true },
    { name: 'siblings do not add up', text: '[[[]],[[]],{"a":{"b":1}}]', deep: false },
    { name: 'brackets inside strings', text: '["[[[[", "{{{{"]', deep: false },
    { name: 'an escaped quote keeps the string open', text: '["\\"[[[[["]', deep: false },
    { name: 'objects and arrays mixed', text: '{"a":[{"b":[1]}]}', deep: true },
    { name: 'unclosed', text: '[[[[', deep: true },
  ])('$name', ({ text, deep }) => expect(jsonTooDeep(text, 3)).toBe(deep));
});
