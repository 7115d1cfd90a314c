import type { Analysis } from '../../projects/types';
import { useAppStore } from '../../ground/store';
import { spentUsd } from '../runner/stops';

/** US$ spent by the analysis: 0 in local mode, none when no price is known. */
export function useSpentUsd(analysis: Analysis): number | undefined {
  const prices = useAppStore((s) => s.settings.prices);
  const projectModel = useAppStore((s) => s.project?.model);
  return spentUsd(analysis, prices, projectModel);
}
