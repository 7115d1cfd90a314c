export { DocumentsTab } from './DocumentsTab';
export { forcePdfDisplay, pdfDisplay } from './pdfDisplay';
