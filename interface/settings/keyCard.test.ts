import { describe, expect, it } from 'vitest';
import type { KeyStatus } from '../providers/keysSlice';
import { availableModelsText, isEditing, modelOptions, nextKeyStored, shownKeyError, testDisabled, testOverride } from './keyCard';

describe('key card state', () => {
  it.each([
    { name: 'missing means no key', prev: true, status: 'missing', want: false },
    { name: 'unknown means a stored untested key', prev: false, status: 'unknown', want: true },
    { name: 'a test of a typed key says nothing about the store', prev: false, status: 'valid', want: false },
    { name: 'a stored key stays stored through a test', prev: true, status: 'checking', want: true },
    { name: 'offline keeps what was known', prev: true, status: 'offline', want: true },
  ] as { name: string; prev: boolean; status: KeyStatus; want: boolean }[])('$name', ({ prev, status, want }) => {
    expect(nextKeyStored(prev, status)).toBe(want);
  });

  it.each([
    { name: 'no key: always editing', stored: false, replacing: false, want: true },
    { name: 'stored key: locked', stored: true, replacing: false, want: false },
    { name: 'stored key being replaced', stored: true, replacing: true, want: true },
  ])('$name', ({ stored, replacing, want }) => {
    expect(isEditing(stored, replacing)).toBe(want);
  });

  it.each([
    { name: 'no key and nothing typed', status: 'missing', stored: false, draft: '  ', want: true },
    { name: 'no key, a key typed', status: 'missing', stored: false, draft: 'AIza1', want: false },
    { name: 'a stored key', status: 'unknown', stored: true, draft: '', want: false },
    { name: 'a test under way', status: 'checking', stored: true, draft: 'AIza1', want: true },
    { name: 'a typed-key result but nothing stored or typed', status: 'valid', stored: false, draft: '', want: true },
  ] as { name: string; status: KeyStatus; stored: boolean; draft: string; want: boolean }[])(
    'test button disabled: $name',
    ({ status, stored, draft, want }) => expect(testDisabled(status, stored, draft)).toBe(want),
  );

  it.each([
    { name: 'editing with typed text tests it, trimmed', editing: true, draft: ' sk-1 ', want: 'sk-1' },
    { name: 'editing with a blank field tests the stored key', editing: true, draft: ' ', want: undefined },
    { name: 'locked tests the stored key', editing: false, draft: 'sk-1', want: undefined },
  ])('test key: $name', ({ editing, draft, want }) => expect(testOverride(editing, draft)).toBe(want));
});

describe('model choices and messages', () => {
  const catalogue = ['a', 'b', 'c'];
  it.each([
    { name: 'no test: chosen and the catalogue', chosen: 'b', available: undefined, want: ['b', 'a', 'c'] },
    { name: 'after a test: chosen then the listed models', chosen: 'x', available: ['y', 'x', 'z'], want: ['x', 'y', 'z'] },
    { name: 'an empty listing leaves only the chosen one', chosen: 'x', available: [], want: ['x'] },
  ])('$name', ({ chosen, available, want }) => expect(modelOptions(chosen, available, catalogue)).toEqual(want));

  it.each([
    { status: 'invalid', error: 'API key not valid', want: 'API key not valid' },
    { status: 'offline', error: 'Sin conexión', want: 'Sin conexión' },
    { status: 'valid', error: 'old', want: undefined },
    { status: 'invalid', error: undefined, want: undefined },
  ] as { status: KeyStatus; error?: string; want?: string }[])('error shown for $status / $error', ({ status, error, want }) => {
    expect(shownKeyError(status, error)).toBe(want);
  });

  it.each([
    { status: 'valid', available: ['a'], want: '1 modelo disponible con esta clave' },
    { status: 'valid', available: ['a', 'b'], want: '2 modelos disponibles con esta clave' },
    { status: 'invalid', available: ['a'], want: undefined },
    { status: 'valid', available: undefined, want: undefined },
  ] as { status: KeyStatus; available?: string[]; want?: string }[])('count for $status $available', ({ status, available, want }) => {
    expect(availableModelsText(status, available)).toBe(want);
  });
});
