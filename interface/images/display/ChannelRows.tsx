import type { ChannelDisplay, DisplaySettings } from '../../projects/types';
import { Icon } from '../../ground/kit';
import { CHANNEL_COLORS, gammaToSlider, GAMMA_SLIDER_MAX, GAMMA_SLIDER_MIN, sliderToGamma } from './displayModel';
import { DisplaySlider } from './DisplaySlider';
import { editLevel, shownLevels, withChannels } from './popoverModel';

const gammaText = (g: number) => g.toFixed(2);

function Levels({ ch, onEdit }: { ch: ChannelDisplay; onEdit: (edit: (ch: ChannelDisplay) => ChannelDisplay) => void }) {
  const levels = shownLevels(ch);
  return (
    <div className="dp-levels">
      <DisplaySlider label="Mínimo" min={0} max={254} value={levels.min} resetTo={0} onChange={(v) => onEdit((c) => editLevel(c, 'min', v))} />
      <DisplaySlider label="Máximo" min={1} max={255} value={levels.max} resetTo={255} onChange={(v) => onEdit((c) => editLevel(c, 'max', v))} />
      <DisplaySlider
        label="Gamma"
        min={GAMMA_SLIDER_MIN}
        max={GAMMA_SLIDER_MAX}
        value={gammaToSlider(ch.gamma)}
        resetTo={0}
        format={(v) => gammaText(sliderToGamma(v))}
        onChange={(v) => onEdit((c) => ({ ...c, gamma: sliderToGamma(v) }))}
      />
    </div>
  );
}

function windowText(ch: ChannelDisplay): string {
  return `${ch.min}–${ch.max}${ch.gamma !== 1 ? ` · γ ${gammaText(ch.gamma)}` : ''}`;
}

export interface ChannelRowsProps {
  settings: DisplaySettings;
  grayscale: boolean;
  open: number | null;
  onOpen: (index: number | null) => void;
  onChange: (next: DisplaySettings) => void;
}

/** The per-channel rows, or the one grey row whose edits apply to all three channels. */
export function ChannelRows({ settings, grayscale, open, onOpen, onChange }: ChannelRowsProps) {
  const edit = (indices: number[]) => (fn: (ch: ChannelDisplay) => ChannelDisplay) => onChange(withChannels(settings, indices, fn));
  const levelsButton = (i: number) => (
    <button
      type="button"
      className={`btn btn-ghost btn-icon dp-levels-toggle${open === i ? ' active' : ''}`}
      title="Niveles del canal"
      aria-label="Niveles del canal"
      aria-expanded={open === i}
      onClick={() => onOpen(open === i ? null : i)}
    >
      <Icon name="chevronDown" />
    </button>
  );

  if (grayscale) {
    const ch = settings.channels[0];
    return (
      <section className="dp-section">
        <h3>INTENSIDAD</h3>
        <div className="dp-channel">
          <span className="dp-swatch" style={{ background: 'linear-gradient(90deg, #000, #fff)' }} />
          <span className="dp-channel-name">Escala de grises</span>
          <span className="dp-window num">{windowText(ch)}</span>
          {levelsButton(0)}
        </div>
        {open === 0 && <Levels ch={ch} onEdit={edit([0, 1, 2])} />}
      </section>
    );
  }
  return (
    <section className="dp-section">
      <h3>CANALES</h3>
      {settings.channels.map((ch, i) => (
        <div key={i}>
          <div className="dp-channel">
            <button
              type="button"
              className="btn btn-ghost btn-icon"
              title={ch.visible ? 'Ocultar canal' : 'Mostrar canal'}
              aria-label={ch.visible ? 'Ocultar canal' : 'Mostrar canal'}
              onClick={() => edit([i])((c) => ({ ...c, visible: !c.visible }))}
            >
              <Icon name={ch.visible ? 'eye' : 'eyeOff'} />
            </button>
            <span className="dp-swatch" style={{ background: CHANNEL_COLORS[i], opacity: ch.visible ? 1 : 0.3 }} />
            <input
              className="input dp-name"
              value={ch.name}
              placeholder="DAPI, GFP, IP…"
              aria-label={`Nombre del canal ${i + 1}`}
              onChange={(e) => edit([i])((c) => ({ ...c, name: e.target.value }))}
            />
            <span className="dp-window num">{windowText(ch)}</span>
            {levelsButton(i)}
          </div>
          {open === i && <Levels ch={ch} onEdit={edit([i])} />}
        </div>
      ))}
    </section>
  );
}
