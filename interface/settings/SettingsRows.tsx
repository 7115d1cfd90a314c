import { pickFolder } from '../projects/dialogs';
import { PROVIDERS, type ProviderId } from '../providers/catalog';
import { IS_DESKTOP } from '../ground/channel';
import { Icon } from '../ground/kit';
import type { ThemeSetting } from './appSettings';
import { useAppStore } from '../ground/store';
import { failureText } from '../ground/errors';
import { SettingRow } from './SettingRow';

const THEMES: readonly { id: ThemeSetting; label: string }[] = [
  { id: 'dark', label: 'Oscuro' },
  { id: 'light', label: 'Claro' },
  { id: 'system', label: 'Sistema' },
];

export function DefaultProviderRow() {
  const value = useAppStore((s) => s.settings.defaultProvider);
  return (
    <SettingRow label="Proveedor predeterminado" hint="Se propone al crear un proyecto nuevo.">
      <select
        className="select"
        aria-label="Proveedor predeterminado"
        value={value}
        onChange={(e) => useAppStore.getState().setSettings({ defaultProvider: e.target.value as ProviderId })}
      >
        {PROVIDERS.map((p) => (
          <option key={p.id} value={p.id}>
            {p.name}
          </option>
        ))}
      </select>
    </SettingRow>
  );
}

export function ThemeRow() {
  const theme = useAppStore((s) => s.settings.theme);
  return (
    <SettingRow label="Tema" hint="El oscuro neutro es el recomendado para microscopía.">
      <div className="seg" role="group" aria-label="Tema">
        {THEMES.map((t) => (
          <button key={t.id} type="button" aria-pressed={theme === t.id} onClick={() => useAppStore.getState().setSettings({ theme: t.id })}>
            {t.label}
          </button>
        ))}
      </div>
    </SettingRow>
  );
}

async function changeProjectsDir() {
  try {
    const folder = await pickFolder('Carpeta donde se guardan los proyectos');
    if (folder) useAppStore.getState().setSettings({ projectsDir: folder });
  } catch (err) {
    useAppStore.getState().toast(failureText(err), 'error');
  }
}

export function ProjectsFolderRow() {
  const dir = useAppStore((s) => s.settings.projectsDir);
  const running = useAppStore((s) => s.runner.active);
  return (
    <SettingRow
      label="Carpeta de proyectos"
      hint="Cada proyecto es una carpeta con su project.json y sus imágenes. Al cambiarla, se listan los proyectos de la carpeta nueva (no se mueven)."
    >
      <code className="settings-path ellipsis" title={dir}>
        {dir}
      </code>
      <button type="button" className="btn" disabled={!IS_DESKTOP || running} onClick={() => void changeProjectsDir()}>
        Cambiar…
      </button>
    </SettingRow>
  );
}

export function DonationRow() {
  return (
    <SettingRow label="Donación mensual" hint="Vireta es gratuito. Una donación ayuda a mantenerlo y a sumar funciones.">
      <button type="button" className="btn" onClick={() => window.dispatchEvent(new CustomEvent('vireta:donate'))}>
        <Icon name="heart" size={14} /> Donar
      </button>
    </SettingRow>
  );
}
