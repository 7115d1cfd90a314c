// The reference documents: stored PDFs, reading them with the AI, and what the rest of
// the interface uses of them (the prompt editor lists the documents applied to the prompt).
// readFile stays out: it is loaded on first use.

export { citationWithPages, shortCitation, shortSurname, shortTag } from './citations';
export {
  addDocuments,
  documentBlob,
  documentUrl,
  installDocumentUrlRelease,
  pdfSourcesFromFiles,
  pdfSourcesFromPaths,
  pickDocumentSources,
  removeDocument,
  revokeAllDocumentUrls,
  revokeDocumentUrl,
  updateDocument,
  updateOpenProject,
  type DocumentSource,
} from './documentFiles';
export { docsApi } from './docsApi';
export { ABOUT_ITEM_KINDS, ITEM_KIND_LABELS, ITEM_KINDS, RULES_ITEM_KINDS } from './itemKinds';
export { bytesToBase64, countPdfPages, isPdfName, MAX_PDF_BYTES } from './pdfBytes';
export {
  addLabelFromDocument,
  applyItemToPrompt,
  applyProposalField,
  createLabel,
  documentsAppliedToPrompt,
  savePromptBackup,
  setLabelDescriptionByName,
  setPromptField,
} from './promptEdits';
export { documentCost, estimateDocumentRead, proposePrompt, providerName, queryDocument, readDocument, removeQuery } from './reading';
