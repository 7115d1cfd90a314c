// Results: the results screen and what the image editor hosts for reference counts.
export { ResultsTab } from './screen/ResultsTab';
export { ResultSection, type ResultSectionProps } from './charts/ResultSection';
export { ReferenceModeBanner } from './reference/ReferenceModeBanner';
export { ReferencePanel, type ReferencePanelProps } from './reference/ReferencePanel';
export { useReferenceMarks, referenceShapes, type ReferenceEditing } from './reference/useReferenceMarks';
export { setReferenceComplete, setReferenceMarks } from './reference/referenceEdits';
export { openReferenceQueue, referenceQueueIds, QUEUE_KEY, type ReferenceQueue } from './reference/queue';
