import { useEffect, useState } from 'react';
import type { ThemeSetting } from '../settings/appSettings';
import { useAppStore } from './store';

export type ResolvedTheme = 'dark' | 'light';

export function resolveTheme(setting: ThemeSetting, prefersLight: boolean): ResolvedTheme {
  if (setting === 'system') return prefersLight ? 'light' : 'dark';
  return setting === 'light' ? 'light' : 'dark';
}

const LIGHT_QUERY = '(prefers-color-scheme: light)';

function systemPrefersLight(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(LIGHT_QUERY).matches;
}

export function useResolvedTheme(): ResolvedTheme {
  const setting = useAppStore((s) => s.settings.theme);
  const [prefersLight, setPrefersLight] = useState(systemPrefersLight);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia(LIGHT_QUERY);
    const onChange = () => setPrefersLight(query.matches);
    onChange();
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, []);
  return resolveTheme(setting, prefersLight);
}
