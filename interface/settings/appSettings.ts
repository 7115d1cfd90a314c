// The user's settings, one JSON text in local storage.

import { PROVIDERS, type ProviderId } from '../providers/catalog';

export const SETTINGS_KEY = 'vireta.settings';

export type ThemeSetting = 'dark' | 'light' | 'system';

export interface ModelPrice {
  input: number;
  output: number;
}

export interface LocalModelSettings {
  python: string;
  model: string;
  diameter: number;
  useGpu: boolean;
  verified?: string;
}

export interface AppSettings {
  theme: ThemeSetting;
  language: string;
  projectsDir: string;
  models: Record<ProviderId, string>;
  defaultProvider: ProviderId;
  prices: Record<string, ModelPrice>;
  localModel: LocalModelSettings;
  sidebarCollapsed?: boolean;
}

const RETIRED_GEMINI = new Set(['gemini-2.5-flash', 'gemini-2.5-pro']);

export function defaultModels(): Record<ProviderId, string> {
  return Object.fromEntries(PROVIDERS.map((p) => [p.id, p.defaultModel])) as Record<ProviderId, string>;
}

export function defaultSettings(userAgent = typeof navigator === 'undefined' ? '' : navigator.userAgent): AppSettings {
  return {
    theme: 'dark',
    language: 'es',
    projectsDir: '',
    models: defaultModels(),
    defaultProvider: 'gemini',
    prices: {},
    localModel: {
      python: /windows/i.test(userAgent) ? 'python' : 'python3',
      model: 'cyto3',
      diameter: 0,
      useGpu: false,
    },
  };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The stored fields over the defaults, or null when the text is not a JSON object. */
function readSettingsText(text: string, userAgent?: string): AppSettings | null {
  const defaults = defaultSettings(userAgent);
  try {
    const stored: unknown = JSON.parse(text);
    if (!isObject(stored)) return null;
    const storedModels = isObject(stored.models) ? { ...stored.models } : {};
    if (typeof storedModels.gemini === 'string' && RETIRED_GEMINI.has(storedModels.gemini)) {
      storedModels.gemini = defaults.models.gemini;
    }
    return {
      ...defaults,
      ...stored,
      models: { ...defaults.models, ...storedModels },
      localModel: { ...defaults.localModel, ...(isObject(stored.localModel) ? stored.localModel : {}) },
      prices: isObject(stored.prices) ? (stored.prices as AppSettings['prices']) : {},
    } as AppSettings;
  } catch {
    return null;
  }
}

/** Reads the settings text: stored fields over the defaults; anything unreadable gives the defaults. */
export function parseSettings(text: string | null, userAgent?: string): AppSettings {
  return readSettingsText(text ?? '{}', userAgent) ?? defaultSettings(userAgent);
}

function storedText(storage: Pick<Storage, 'getItem'>): string | null {
  try {
    return storage.getItem(SETTINGS_KEY);
  } catch {
    // Storage that cannot be read counts as empty.
    return null;
  }
}

export function loadSettings(storage: Pick<Storage, 'getItem'> = localStorage): AppSettings {
  return parseSettings(storedText(storage));
}

/** The settings stored now, or null when nothing readable is stored. */
export function readStoredSettings(storage: Pick<Storage, 'getItem'> = localStorage): AppSettings | null {
  const text = storedText(storage);
  return text === null ? null : readSettingsText(text);
}

export function writeSettings(settings: AppSettings, storage: Pick<Storage, 'setItem'> = localStorage): void {
  try {
    storage.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // A full or unavailable storage keeps the settings for this run only.
  }
}

/**
 * Writes the changed fields over the settings stored now rather than over this page's copy,
 * so that what another tab changed since this page read them stays. With nothing readable
 * stored, `current` is the base. Answers the settings as written.
 */
export function writeSettingsPatch(
  patch: Partial<AppSettings>,
  current: AppSettings,
  storage: Pick<Storage, 'getItem' | 'setItem'> = localStorage,
): AppSettings {
  const settings = { ...(readStoredSettings(storage) ?? current), ...patch };
  writeSettings(settings, storage);
  return settings;
}
