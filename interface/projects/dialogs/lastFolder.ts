// Where the file dialogs start: in the folder used last, as desktop programs do, not in the
// home folder every time. Exports remember a folder per project (each project's files tend to
// go to its own folder) and fall back to the last export of any project; imports share one.

const KEY = 'vireta.lastFolders';
// Enough for every project a lab keeps open; the oldest entries go first.
const MAX_PROJECTS = 100;

interface Folders {
  exportByProject: Record<string, string>;
  lastExport?: string;
  lastImport?: string;
}

function load(): Folders {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(KEY) ?? 'null');
    if (typeof value !== 'object' || value === null) return { exportByProject: {} };
    const v = value as Record<string, unknown>;
    const text = (x: unknown) => (typeof x === 'string' && x !== '' ? x : undefined);
    const byProject: Record<string, string> = {};
    if (typeof v.exportByProject === 'object' && v.exportByProject !== null) {
      for (const [id, dir] of Object.entries(v.exportByProject)) if (text(dir)) byProject[id] = dir as string;
    }
    return { exportByProject: byProject, lastExport: text(v.lastExport), lastImport: text(v.lastImport) };
  } catch {
    return { exportByProject: {} };
  }
}

function store(folders: Folders): void {
  try {
    localStorage.setItem(KEY, JSON.stringify(folders));
  } catch {
    // A full or blocked storage only costs the remembered folder.
  }
}

/** The folder of a chosen path; null for a bare name. */
export function folderOf(path: string): string | null {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  if (cut < 0) return null;
  return path.slice(0, cut) || path.slice(0, 1);
}

/** The proposed path of a dialog: a bare name inside the folder; a path the caller chose stays as it is. */
export function inFolder(folder: string | undefined, name: string): string {
  if (!folder || folderOf(name) !== null) return name;
  const sep = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  return folder.endsWith(sep) ? folder + name : folder + sep + name;
}

export function lastExportFolder(projectId?: string): string | undefined {
  const folders = load();
  return (projectId !== undefined ? folders.exportByProject[projectId] : undefined) ?? folders.lastExport;
}

export function rememberExportFolder(path: string, projectId?: string): void {
  const folder = folderOf(path);
  if (folder === null) return;
  const folders = load();
  if (projectId !== undefined) {
    delete folders.exportByProject[projectId];
    folders.exportByProject[projectId] = folder;
    const ids = Object.keys(folders.exportByProject);
    for (const id of ids.slice(0, Math.max(0, ids.length - MAX_PROJECTS))) delete folders.exportByProject[id];
  }
  store({ ...folders, lastExport: folder });
}

export function lastImportFolder(): string | undefined {
  return load().lastImport;
}

export function rememberImportFolder(path: string): void {
  const folder = folderOf(path);
  if (folder !== null) store({ ...load(), lastImport: folder });
}
