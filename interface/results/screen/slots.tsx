// The sections and menus of the results screen built beside it, behind the props the screen
// hands every section.

import type { Project } from '../../projects/types';
import { HemocytometerSection as ChamberSection } from '../hemocytometer';
import { PlateSection as PlateView } from '../plates';
import type { AnalysisSummary } from '../summary/summary';

export { ExportMenu } from '../exportMenus';

export interface SectionSlotProps {
  project: Project;
  summary: AnalysisSummary;
  onOpenImage: (imageId: string) => void;
}

/** The multiwell plate section; the screen mounts it only when the analysis has a plate. */
export function PlateSection({ summary, onOpenImage }: SectionSlotProps) {
  return <PlateView analysis={summary.analysis} labels={summary.labels} onOpenImage={onOpenImage} />;
}

/** The counting-chamber section; mounted only when some done image has a grid. */
export function HemocytometerSection({ summary, onOpenImage }: SectionSlotProps) {
  return <ChamberSection analysis={summary.analysis} onOpenImage={onOpenImage} />;
}
