import { describe, expect, it } from 'vitest';
import { defaultSettings, parseSettings } from './appSettings';

const LINUX = 'Mozilla/5.0 (X11; Linux x86_64)';
const WINDOWS = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)';
const DEFAULTS = defaultSettings(LINUX);

describe('parseSettings', () => {
  it.each([
    { name: 'absent key', text: null, want: DEFAULTS },
    { name: 'not JSON', text: '{theme:', want: DEFAULTS },
    { name: 'an array', text: '[1,2]', want: DEFAULTS },
    { name: 'a number', text: '42', want: DEFAULTS },
    { name: 'null', text: 'null', want: DEFAULTS },
    { name: 'only theme stored', text: '{"theme":"light"}', want: { ...DEFAULTS, theme: 'light' } },
    {
      name: 'retired gemini-2.5-pro is replaced',
      text: '{"models":{"gemini":"gemini-2.5-pro"}}',
      want: DEFAULTS,
    },
    {
      name: 'retired gemini-2.5-flash is replaced, other providers kept',
      text: '{"models":{"gemini":"gemini-2.5-flash","openai":"gpt-4.1"}}',
      want: { ...DEFAULTS, models: { ...DEFAULTS.models, openai: 'gpt-4.1' } },
    },
    {
      name: 'gemini-2.5-flash-lite is not replaced',
      text: '{"models":{"gemini":"gemini-2.5-flash-lite"}}',
      want: { ...DEFAULTS, models: { ...DEFAULTS.models, gemini: 'gemini-2.5-flash-lite' } },
    },
    {
      name: 'localModel overlays the defaults',
      text: '{"localModel":{"useGpu":true}}',
      want: { ...DEFAULTS, localModel: { ...DEFAULTS.localModel, useGpu: true } },
    },
    {
      name: 'prices that are not an object read as empty',
      text: '{"prices":"x","sidebarCollapsed":true}',
      want: { ...DEFAULTS, sidebarCollapsed: true },
    },
  ])('$name', ({ text, want }) => expect(parseSettings(text, LINUX)).toEqual(want));

  it('names the Windows interpreter python', () => {
    expect(parseSettings(null, WINDOWS).localModel.python).toBe('python');
    expect(DEFAULTS.localModel).toEqual({ python: 'python3', model: 'cyto3', diameter: 0, useGpu: false });
  });
});
