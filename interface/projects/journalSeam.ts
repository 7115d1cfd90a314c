// The one place where the save pipeline reaches the journal: what changed between two
// saved versions, how new entries merge into the logbook, and the notes file's text.
// The journal module installs its functions here at start-up; until it does, saves
// log no automatic entries, entries are appended unmerged and no notes file is written.

import { makeId } from '../ground/ids';
import type { Project, ProjectContext } from './types';

/** An entry before it is merged into the logbook. */
export interface JournalDraft {
  text: string;
  key?: string;
  from?: number;
  to?: number;
}

export interface JournalFunctions {
  diffProjects: (before: Project, after: Project) => JournalDraft[];
  mergeJournal: (context: ProjectContext, entries: readonly JournalDraft[], author: string | undefined, now?: number) => ProjectContext;
  /** Null: no notes file is written. */
  contextMarkdown: ((project: Project) => string) | null;
}

export const MAX_JOURNAL = 500;

function appendUnmerged(
  context: ProjectContext,
  entries: readonly JournalDraft[],
  author: string | undefined,
  now: number = Date.now(),
): ProjectContext {
  if (entries.length === 0) return context;
  const added = entries.map((e) => ({ id: makeId('c_'), at: now, ...(author ? { by: author } : {}), ...e }));
  return { ...context, journal: [...context.journal, ...added].slice(-MAX_JOURNAL) };
}

const UNINSTALLED: JournalFunctions = {
  diffProjects: () => [],
  mergeJournal: appendUnmerged,
  contextMarkdown: null,
};

let installed: JournalFunctions = UNINSTALLED;

export function installJournal(functions: JournalFunctions): void {
  installed = functions;
}

/** Puts back the state before any install (tests). */
export function uninstallJournal(): void {
  installed = UNINSTALLED;
}

export function journal(): JournalFunctions {
  return installed;
}
