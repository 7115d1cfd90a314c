import { describe, expect, it } from 'vitest';
import { REFERENCE_PRICES } from '../providers/prices';
import { type Overrides, parsePriceText, priceRow, priceRowIds, priceText, withAddedModel, withEditedPrice, withoutOverride } from './priceTable';

describe('price rows', () => {
  it('lists reference ids, then models in use, the project model and overrides, each once', () => {
    const refs = Object.keys(REFERENCE_PRICES);
    const ids = priceRowIds(['gpt-5', 'gemini-x'], 'claude-y', { 'gemini-x': { input: 1, output: 2 }, custom: { input: 0, output: 0 } });
    expect(ids).toEqual([...refs, 'gemini-x', 'claude-y', 'custom']);
  });

  it.each([
    { name: 'a reference id', id: 'gpt-5', overrides: {}, want: { price: REFERENCE_PRICES['gpt-5'], action: 'reference' } },
    {
      name: 'an overridden reference id',
      id: 'gpt-5',
      overrides: { 'gpt-5': { input: 9, output: 9 } },
      want: { price: { input: 9, output: 9 }, action: 'reset' },
    },
    {
      name: 'an overridden other id',
      id: 'mine',
      overrides: { mine: { input: 1, output: 1 } },
      want: { price: { input: 1, output: 1 }, action: 'remove' },
    },
    {
      name: 'a dated variant finds its reference',
      id: 'gpt-5-2026-01-01',
      overrides: {},
      want: { price: REFERENCE_PRICES['gpt-5'], action: 'reference' },
    },
    { name: 'an unknown id', id: 'llama', overrides: {}, want: { price: undefined, action: null } },
  ])('$name', ({ id, overrides, want }) => expect(priceRow(id, overrides as Overrides)).toEqual({ id, ...want }));
});

describe('price edits', () => {
  it.each([
    { name: 'starts from the reference', overrides: {}, id: 'gpt-5', want: { input: 3, output: 10 } },
    { name: 'starts from the existing override', overrides: { 'gpt-5': { input: 1, output: 4 } }, id: 'gpt-5', want: { input: 3, output: 4 } },
    { name: 'starts from zero for an unknown model', overrides: {}, id: 'llama', want: { input: 3, output: 0 } },
  ])('editing the input $name', ({ overrides, id, want }) => {
    expect(withEditedPrice(overrides as Overrides, id, 'input', 3)[id]).toEqual(want);
  });

  it.each([
    {
      name: 'a model beginning with a reference id takes that price',
      typed: ' gemini-3.8-flash-preview ',
      overrides: {},
      id: 'gemini-3.8-flash-preview',
      want: REFERENCE_PRICES['gemini-3.8-flash'],
    },
    { name: 'an unknown model starts at zero', typed: 'llama-4', overrides: {}, id: 'llama-4', want: { input: 0, output: 0 } },
    {
      name: 'an existing override is kept',
      typed: 'gpt-5',
      overrides: { 'gpt-5': { input: 7, output: 8 } },
      id: 'gpt-5',
      want: { input: 7, output: 8 },
    },
  ])('adding: $name', ({ typed, overrides, id, want }) => {
    expect(withAddedModel(overrides as Overrides, typed)[id]).toEqual(want);
  });

  it('adding a blank name and removing leave the rest untouched', () => {
    const overrides = { a: { input: 1, output: 2 }, b: { input: 3, output: 4 } };
    expect(withAddedModel(overrides, '   ')).toEqual(overrides);
    expect(withoutOverride(overrides, 'a')).toEqual({ b: { input: 3, output: 4 } });
    expect(overrides).toHaveProperty('a');
  });
});

describe('price text', () => {
  it.each([
    { text: '0,5', want: 0.5 },
    { text: '1.25', want: 1.25 },
    { text: ' 2 ', want: 2 },
    { text: '', want: 0 },
    { text: ',5', want: 0.5 },
    { text: 'abc', want: undefined },
    { text: '-1', want: undefined },
    { text: '1,5,0', want: undefined },
    { text: '0x10', want: undefined },
    { text: 'Infinity', want: undefined },
  ])('"$text" reads as $want', ({ text, want }) => expect(parsePriceText(text)).toBe(want));

  it.each([
    { value: 0.5, want: '0,5' },
    { value: 10, want: '10' },
    { value: undefined, want: '' },
  ])('$value shows as "$want"', ({ value, want }) => expect(priceText(value)).toBe(want));
});
