// Analyses: records, runs, dialogs and the analysis tab.
export { AnalysisTab } from './tab';
export { PromptTab } from './prompt';
export { DetectionModePanel } from './dialogs/DetectionModePanel';
export { RunDialog } from './dialogs/RunDialog';
export { RaiseCapDialog } from './dialogs/RaiseCapDialog';
export { useSpentUsd } from './dialogs/useSpentUsd';
export * from './records';
