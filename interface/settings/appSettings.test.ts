import { describe, expect, it } from 'vitest';
import { defaultSettings, parseSettings, SETTINGS_KEY, writeSettingsPatch, type AppSettings } from './appSettings';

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

describe('writeSettingsPatch', () => {
  const memory = (text: string | null) => {
    const items = new Map<string, string>(text === null ? [] : [[SETTINGS_KEY, text]]);
    return { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v), items };
  };
  // This tab read the settings before another tab chose OpenAI and a folder.
  const tabCopy: AppSettings = { ...defaultSettings(), projectsDir: '/antes' };
  const otherTab = JSON.stringify({ ...defaultSettings(), projectsDir: '/otra', defaultProvider: 'openai', prices: { m: { input: 1, output: 2 } } });

  it.each([
    {
      name: 'the changed field over the stored ones',
      stored: otherTab,
      patch: { theme: 'light' as const },
      want: { ...tabCopy, projectsDir: '/otra', defaultProvider: 'openai', prices: { m: { input: 1, output: 2 } }, theme: 'light' },
    },
    {
      name: 'a changed field the other tab also changed: this change wins',
      stored: otherTab,
      patch: { defaultProvider: 'anthropic' as const, sidebarCollapsed: true },
      want: { ...tabCopy, projectsDir: '/otra', defaultProvider: 'anthropic', prices: { m: { input: 1, output: 2 } }, sidebarCollapsed: true },
    },
    { name: 'nothing stored: over the tab copy', stored: null, patch: { theme: 'light' as const }, want: { ...tabCopy, theme: 'light' } },
    { name: 'unreadable text: over the tab copy', stored: '{theme:', patch: { theme: 'light' as const }, want: { ...tabCopy, theme: 'light' } },
  ])('$name', ({ stored, patch, want }) => {
    const storage = memory(stored);
    expect(writeSettingsPatch(patch, tabCopy, storage)).toEqual(want);
    expect(JSON.parse(storage.items.get(SETTINGS_KEY)!)).toEqual(want);
  });

  it('keeps the change for this run when the storage cannot be read or written', () => {
    const failing = {
      getItem: () => {
        throw new Error('SecurityError');
      },
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
    };
    expect(writeSettingsPatch({ theme: 'light' }, tabCopy, failing)).toEqual({ ...tabCopy, theme: 'light' });
  });
});
