export { AnalysisImageEditor, type AnalysisImageEditorProps } from './AnalysisImageEditor';
