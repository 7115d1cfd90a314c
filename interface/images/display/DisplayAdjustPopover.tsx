import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import type { DisplaySettings, Lut } from '../../projects/types';
import { ChannelRows } from './ChannelRows';
import { COLOR_MAP_MENU, colorMapGradient, findColorMap, NO_COLOR_MAP_LABEL } from './colorMaps';
import { colorMapSelectable, defaultDisplay, isIdentityDisplay } from './displayModel';
import { DisplayHistogram } from './DisplayHistogram';
import { DisplaySlider } from './DisplaySlider';
import { currentBrightnessContrast, popoverPosition, POPOVER_WIDTH, writeBrightnessContrast, type BrightnessContrastMemory } from './popoverModel';
import { autoLevels, type PixelStats } from './stats';

export interface DisplayAdjustPopoverProps {
  /** The settings in effect: the project's, or the default of the picture's channel names. */
  settings: DisplaySettings;
  /** Statistics of the shown picture; null while they load or when they failed. */
  stats: PixelStats | null;
  anchor: HTMLElement | null;
  onChange: (next: DisplaySettings) => void;
  onClose: () => void;
}

const MAP_NOTE = 'Dejá visible un solo canal para aplicar un mapa de color';

export function DisplayAdjustPopover({ settings, stats, anchor, onChange, onClose }: DisplayAdjustPopoverProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [openRow, setOpenRow] = useState<number | null>(null);
  const [pos, setPos] = useState<{ top: number; left: number } | null>(null);
  const memory = useRef<BrightnessContrastMemory | null>(null);
  const live = useRef({ onClose, anchor });
  live.current = { onClose, anchor };

  useLayoutEffect(() => {
    const rect = anchor?.getBoundingClientRect();
    const height = ref.current?.offsetHeight ?? 0;
    setPos(popoverPosition(rect ?? { left: 8, bottom: 8 }, height, { width: window.innerWidth, height: window.innerHeight }));
  }, [anchor, openRow, stats?.grayscale]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      live.current.onClose();
    };
    const onPress = (e: MouseEvent) => {
      const target = e.target as Node;
      if (ref.current?.contains(target) || live.current.anchor?.contains(target)) return;
      live.current.onClose();
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('mousedown', onPress, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('mousedown', onPress, true);
    };
  }, []);

  const bc = currentBrightnessContrast(settings, memory.current);
  const setBc = (value: typeof bc) => {
    memory.current = writeBrightnessContrast(settings, value);
    onChange(memory.current.written);
  };
  const grayscale = stats?.grayscale ?? false;
  const mapEnabled = colorMapSelectable(settings, grayscale);
  const map = findColorMap(settings.lut);
  const reset = () => onChange({ ...defaultDisplay(settings.channels.map((c) => c.name)), applyToAI: settings.applyToAI });

  return createPortal(
    <div
      ref={ref}
      role="dialog"
      aria-label="Ajustes de imagen"
      className="dp-popover"
      style={{ width: POPOVER_WIDTH, top: pos?.top ?? 0, left: pos?.left ?? 0, visibility: pos ? 'visible' : 'hidden' }}
    >
      <div className="dp-head">
        <strong>Ajustes de imagen</strong>
        <button
          type="button"
          className="btn btn-sm"
          title="Niveles automáticos por canal (satura el 0,35 %)"
          disabled={!stats}
          onClick={() => stats && onChange(autoLevels(settings, stats))}
        >
          Auto
        </button>
        <button type="button" className="btn btn-sm" disabled={isIdentityDisplay(settings)} onClick={reset}>
          Restablecer
        </button>
      </div>
      <DisplayHistogram settings={settings} stats={stats} />
      <DisplaySlider label="Brillo" min={-100} max={100} value={bc.brightness} resetTo={0} onChange={(v) => setBc({ ...bc, brightness: v })} />
      <DisplaySlider label="Contraste" min={-100} max={100} value={bc.contrast} resetTo={0} onChange={(v) => setBc({ ...bc, contrast: v })} />
      <ChannelRows settings={settings} grayscale={grayscale} open={openRow} onOpen={setOpenRow} onChange={onChange} />
      <div className="dp-map">
        <label className="dp-row">
          <span>Mapa de color</span>
          <select
            className="select"
            value={settings.lut ?? ''}
            disabled={!mapEnabled}
            title={mapEnabled ? undefined : MAP_NOTE}
            onChange={(e) => onChange({ ...settings, lut: (e.target.value || null) as Lut | null })}
          >
            <option value="">{NO_COLOR_MAP_LABEL}</option>
            {COLOR_MAP_MENU.map((m) => (
              <option key={m.id} value={m.id}>
                {m.name}
              </option>
            ))}
          </select>
          {map && <span className="dp-map-swatch" style={{ background: colorMapGradient(map) }} />}
        </label>
        {!mapEnabled && <p className="dp-note">Para usar un mapa de color dejá visible un solo canal.</p>}
      </div>
      <label className="dp-check">
        <input type="checkbox" checked={settings.invert} onChange={(e) => onChange({ ...settings, invert: e.target.checked })} />
        Invertir
      </label>
      <label className="dp-check">
        <input type="checkbox" checked={settings.applyToAI} onChange={(e) => onChange({ ...settings, applyToAI: e.target.checked })} />
        Aplicar también a las imágenes que se envían a la IA
      </label>
      <p className="dp-note">Útil con imágenes oscuras o canales que no aportan. Afecta al análisis y a los recortes de ejemplo.</p>
      <p className="dp-foot">Los ajustes son del proyecto: se ven igual en Anotar, Revisión y Probar prompt. No modifican las imágenes guardadas.</p>
    </div>,
    document.body,
  );
}
