import { useId, useMemo, type ReactNode } from 'react';
import type { DisplaySettings } from '../../projects/types';
import { useAppStore } from '../../ground/store';
import { DisplayFilterDefs } from './DisplayFilterDefs';
import { displayFilterCss, displayFilterId } from './filter';

export interface DisplayFilter {
  settings: DisplaySettings | undefined;
  /** The hidden filter element; place it inside the view. */
  defs: ReactNode;
  /** The CSS filter for the picture: "none" while the settings are neutral. */
  filter: string;
}

/** The project's display settings as a filter for one view; each view gets its own filter id. */
export function useDisplayFilter(): DisplayFilter {
  const settings = useAppStore((s) => s.project?.display);
  const id = displayFilterId(useId());
  return useMemo(
    () => ({ settings, defs: <DisplayFilterDefs id={id} settings={settings} />, filter: displayFilterCss(id, settings) }),
    [id, settings],
  );
}
