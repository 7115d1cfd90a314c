// Mount points of the results screen for sections and menus built beside it. A stub renders
// nothing until its module lands; then it becomes a re-export (or a small adapter) of the
// real component with these props.

import type { Project } from '../../projects/types';
import type { AnalysisSummary } from '../summary/summary';

export interface SectionSlotProps {
  project: Project;
  summary: AnalysisSummary;
  onOpenImage: (imageId: string) => void;
}

/** The multiwell plate section; the screen mounts it only when the analysis has a plate. */
export function PlateSection(_: SectionSlotProps) {
  return null;
}

/** The counting-chamber section; mounted only when some done image has a grid. */
export function HemocytometerSection(_: SectionSlotProps) {
  return null;
}

export { ExportMenu } from '../exportMenus';
