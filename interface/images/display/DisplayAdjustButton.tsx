import { useRef, useState } from 'react';
import type { DisplaySettings } from '../../projects/types';
import { Icon, Kbd } from '../../ground/kit';
import { useAppStore } from '../../ground/store';
import { useScreenActions } from '../../ground/useScreenActions';
import { defaultDisplay, isIdentityDisplay } from './displayModel';
import { DisplayAdjustPopover } from './DisplayAdjustPopover';
import { usePixelStats } from './usePixelStats';
import './display.css';

export interface DisplayAdjustButtonProps {
  /** The picture on screen: its statistics feed the histogram and "Auto". */
  url: string | null;
  /** The picture's channel names, used while the project has no settings of its own. */
  channelNames?: readonly (string | null | undefined)[];
}

/** The toolbar button of the display adjustments; its key B is the published action's. */
export function DisplayAdjustButton({ url, channelNames }: DisplayAdjustButtonProps) {
  const display = useAppStore((s) => s.project?.display);
  const updateProject = useAppStore((s) => s.updateProject);
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const stats = usePixelStats(url, open);
  const settings = display ?? defaultDisplay(channelNames);
  const adjusted = !isIdentityDisplay(display);

  const toggle = () => setOpen((o) => !o);
  const action = { label: 'Brillo, contraste y canales (B)', enabled: true, run: toggle };
  useScreenActions({ 'image.display': action });

  const change = (next: DisplaySettings) => updateProject((p) => ({ ...p, display: next }));
  return (
    <>
      <button
        ref={button}
        type="button"
        className={`btn btn-sm dp-button${adjusted ? ' dp-adjusted' : ''}`}
        title={action.label}
        aria-expanded={open}
        onClick={action.run}
      >
        <Icon name="sun" />
        Ajustes
        <Kbd>B</Kbd>
        {adjusted && <span className="dot dp-dot" />}
      </button>
      {open && <DisplayAdjustPopover settings={settings} stats={stats} anchor={button.current} onChange={change} onClose={() => setOpen(false)} />}
    </>
  );
}
