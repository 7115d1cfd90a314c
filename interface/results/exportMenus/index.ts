export { ExportMenu, type ResultsExportKind } from './ExportMenu';
export { TrainingExportButton } from './TrainingExportButton';
