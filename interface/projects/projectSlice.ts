// The projects part of the store: the open project, the projects list, the save state,
// and the actions that change them.

import type { SliceCreator } from '../ground/store/types';
import type { ProviderId } from '../providers/catalog';
import { createAutosave } from './autosave';
import { createProjectActions } from './projectActions';
import { storageApi } from './storageApi';
import type { NewProjectInput, Project, ProjectSummary } from './types';

export type SaveStatus = 'saved' | 'dirty' | 'saving' | 'error';

export interface SaveState {
  status: SaveStatus;
  /** updatedAt of the last version known to be on disk. */
  at?: number;
  /** The text of the last failed save. */
  error?: string;
  /**
   * The last save was refused because another version is on disk (another tab or window saved
   * it): the page keeps its own version unsaved and writes nothing until the user chooses.
   */
  conflict?: boolean;
  /** With `conflict`: the project, or the projects folder, is no longer where it was read from. */
  gone?: boolean;
  /** With `conflict`: the record on disk is there but cannot be read; nothing is written over it. */
  damaged?: boolean;
  /** While saving: the project being written and the `updatedAt` it will have on disk. */
  writing?: { project: Project; updatedAt: number };
}

/**
 * What was typed into the new project dialog before "Configurar" took the user to the
 * settings: kept for the way back from that visit only, so the dialog opens again with it
 * where it was (the projects list, or a project's switcher).
 */
export interface ProjectDraft {
  name: string;
  description: string;
  provider: ProviderId;
  model: string;
  on: 'projects' | 'project';
}

export interface UnreadableProject {
  id: string;
  reason: string;
}

export interface ProjectSlice {
  summaries: ProjectSummary[];
  /** The projects folder the last listing found missing (renamed, or a disk or share not connected), or null. */
  projectsFolderMissing: string | null;
  /** The project folders the last listing could not read, each with why. */
  unreadableProjects: UnreadableProject[];
  projectDraft: ProjectDraft | null;
  /** Keeps a draft of the new project dialog, or drops it (null) once a dialog took it. */
  keepProjectDraft: (draft: ProjectDraft | null) => void;
  project: Project | null;
  save: SaveState;
  loadSummaries: () => Promise<void>;
  openProject: (id: string) => Promise<void>;
  /** False when refused (a toast says why); a failed write rejects and leaves the store as it was. */
  createProject: (input: NewProjectInput) => Promise<boolean>;
  renameProject: (id: string, name: string, description?: string) => Promise<void>;
  duplicateProject: (id: string) => Promise<void>;
  deleteProject: (id: string) => Promise<void>;
  exportProject: (id: string) => Promise<void>;
  importProject: () => Promise<void>;
  /** Every change of the open project: a transform that returns a new object, or the same one for no change. */
  updateProject: (transform: (project: Project) => Project) => void;
  saveNow: () => Promise<void>;
  /** After a refused save: writes the open project over the version on disk. */
  replaceSavedProject: () => Promise<void>;
  /** The page is shown again: says so when the version on disk is no longer the one it shows. */
  checkSavedVersion: () => Promise<void>;
  /** A writer was answered that project `id` is gone: when it is the open one, the tab says so as a refused save does. */
  markProjectGone: (id: string) => void;
  /** After the project was found gone or its record unreadable: tries the save again, over the version it was made on only. */
  retryRefusedSave: () => Promise<void>;
  /** After a refused save: drops the page's unsaved version and opens the one on disk. */
  openSavedProject: () => Promise<void>;
  /** Saves, then closes the open project; false, with the project still open, when the save failed. */
  closeProject: () => Promise<boolean>;
  /**
   * Closes the open project whose place is gone without saving it: its changes stay in this
   * browser; false, with the project still open, when they could not be kept there.
   */
  setAsideGoneProject: () => Promise<boolean>;
  /**
   * Changes a project that is not open in this page on disk, as a new version made on the one
   * read (again on a newer one when another writer came first); answers the record written.
   */
  changeSavedProject: (id: string, change: (project: Project) => Project) => Promise<Project>;
}

export const createProjectSlice: SliceCreator<ProjectSlice> = (set, get) => {
  const autosave = createAutosave(get, set, () => storageApi);
  return {
    summaries: [],
    projectsFolderMissing: null,
    unreadableProjects: [],
    project: null,
    save: { status: 'saved' },
    projectDraft: null,
    keepProjectDraft: (projectDraft) => set({ projectDraft }),
    updateProject: autosave.updateProject,
    saveNow: autosave.saveNow,
    replaceSavedProject: autosave.replaceSaved,
    checkSavedVersion: autosave.checkSaved,
    retryRefusedSave: autosave.retryRefused,
    markProjectGone: autosave.markGone,
    ...createProjectActions(get, set, autosave),
  };
};
