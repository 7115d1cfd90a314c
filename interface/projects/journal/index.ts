// The project's memory: the logbook built from what changed between saves, the team's
// notes, and CONTEXTO.md. `installProjectJournal` plugs it into the save pipeline.

import { installJournal } from '../journalSeam';
import { diffProjects } from './diff';
import { contextMarkdown } from './markdown';
import { mergeJournal } from './merge';

export { analysisResultText, countCompleteReferences, countCorrections } from './counts';
export { diffProjects, sameJson } from './diff';
export { buildPromptContext, correctionLessons } from './lessons';
export { contextMarkdown } from './markdown';
export { addNote, COUNTER_TEXTS, findMergeableEntry, JOURNAL_MERGE_WINDOW_MS, mergeJournal } from './merge';
export {
  authorSurname,
  DETECTION_MODE_NAMES,
  detectionModeText,
  documentBaseName,
  documentCitation,
  formatJournalTime,
  formatShortDate,
  markdownCell,
  projectAiText,
} from './texts';

export function installProjectJournal(): void {
  installJournal({ diffProjects, mergeJournal, contextMarkdown });
}
