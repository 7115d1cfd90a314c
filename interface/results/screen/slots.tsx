// Mount points of the results screen for sections and menus built beside it. A stub renders
// nothing until its module lands; then it becomes a re-export (or a small adapter) of the
// real component with these props.

import type { Project } from '../../projects/types';
import { HemocytometerSection as ChamberSection } from '../hemocytometer/HemocytometerSection';
import { PlateSection as PlateResults } from '../plates/PlateSection';
import type { AnalysisSummary } from '../summary/summary';

export interface SectionSlotProps {
  project: Project;
  summary: AnalysisSummary;
  onOpenImage: (imageId: string) => void;
}

/** The multiwell plate section; the screen mounts it only when the analysis has a plate. */
export function PlateSection({ summary, onOpenImage }: SectionSlotProps) {
  return <PlateResults analysis={summary.analysis} labels={summary.labels} onOpenImage={onOpenImage} />;
}

/** The counting-chamber section; mounted only when some done image has a grid. */
export function HemocytometerSection({ summary, onOpenImage }: SectionSlotProps) {
  return <ChamberSection analysis={summary.analysis} onOpenImage={onOpenImage} />;
}

export { ExportMenu } from '../exportMenus';
