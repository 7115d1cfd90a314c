import { describe, expect, it } from 'vitest';
import { modelDisplayName, userInitials } from './catalog';

describe('modelDisplayName', () => {
  it.each([
    { name: 'claude', id: 'claude-sonnet-5-5', out: 'Claude Sonnet 5.5' },
    { name: 'gemini lite', id: 'gemini-2.5-flash-lite', out: 'Gemini 2.5 Flash Lite' },
    { name: 'gpt mini', id: 'gpt-5-mini', out: 'GPT 5 Mini' },
    { name: 'models/ prefix', id: 'models/gemini-3.8-flash', out: 'Gemini 3.8 Flash' },
    { name: 'only the first digit pair joins', id: 'x-1-2-3-4', out: 'x 1.2 3 4' },
    { name: 'o-series unchanged', id: 'o3', out: 'o3' },
    { name: 'dotted version kept', id: 'gpt-4.1', out: 'GPT 4.1' },
    { name: 'family in any case, first only', id: 'GEMINI-gemini-pro', out: 'Gemini gemini Pro' },
    { name: 'upper-case words are not recapitalised', id: 'claude-3-5-Sonnet', out: 'Claude 3.5 Sonnet' },
    { name: 'two-digit numbers do not join', id: 'gpt-10-5', out: 'GPT 10 5' },
  ])('$name', ({ id, out }) => expect(modelDisplayName(id)).toBe(out));
});

describe('userInitials', () => {
  it.each([
    { name: 'two words', user: { name: 'ana maría pérez', email: 'a@b.c' }, out: 'AM' },
    { name: 'e-mail when no name', user: { name: '', email: 'juan.gomez@lab.org' }, out: 'JG' },
    { name: 'nothing', user: { name: '', email: '' }, out: '?' },
  ])('$name', ({ user, out }) => expect(userInitials(user)).toBe(out));
});
