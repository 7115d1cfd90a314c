export { AnalysisTab } from './AnalysisTab';
