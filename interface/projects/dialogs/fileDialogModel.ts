// The file dialog's rules as plain functions: which entries a dialog shows, how paths
// join, and what name a save dialog answers. Shared by the in-page dialog and tests.

export interface DialogFilter {
  name: string;
  extensions: string[];
}

/** The options of the shell's open dialog; the in-page dialog takes the same. */
export interface OpenOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export interface SaveOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export type OpenAnswer = null | string | string[];
export type SaveAnswer = null | string;

export interface DirEntry {
  name: string;
  dir: boolean;
  size: number;
}

export interface Listing {
  path: string;
  parent: string | null;
  entries: DirEntry[];
}

export type DialogMode = 'open' | 'folder' | 'save';

/** The longest pause between the two presses of a double click that the browser did not count (Windows' default). */
export const DOUBLE_CLICK_MS = 500;

/** The last press on a row of a listing: the row's key (listing and entry) and when it came. */
export interface Press {
  row: string;
  at: number;
}

export type PressKind = 'single' | 'double' | 'stray';

/**
 * What a press on a row means, given the press before it. `count` is the browser's click
 * count: 0 when a key pressed the row, 2 or more for the later presses of a double click.
 * Such a later press belongs to the row its first press hit; on any other row (the list
 * changed under the pointer) it means nothing. Two single presses on one row close
 * together are a double click too.
 */
export function pressKind(previous: Press | null, row: string, count: number, at: number): PressKind {
  const sameRow = previous !== null && previous.row === row;
  if (count >= 2) return sameRow ? 'double' : 'stray';
  return count === 1 && sameRow && at >= previous.at && at - previous.at <= DOUBLE_CLICK_MS ? 'double' : 'single';
}

/**
 * The listings a dialog has asked for and the edits of its route so far. On a slow disk a
 * listing can answer after the user has asked for another, or typed a path: only the latest
 * one asked is drawn, and it never puts back a route typed after it was asked.
 */
export interface ListingRequests {
  asked: number;
  edits: number;
}

/** One listing asked for: its number, and the route's edits when it was asked. */
export interface ListingTicket {
  request: number;
  edits: number;
}

/** `draw`: the listing and its path; `keep-route`: the listing under the route the user typed since; `stale`: nothing. */
export type ListingVerdict = 'draw' | 'keep-route' | 'stale';

export function askListing(requests: ListingRequests): ListingTicket {
  requests.asked += 1;
  return { request: requests.asked, edits: requests.edits };
}

export function listingVerdict(requests: ListingRequests, ticket: ListingTicket): ListingVerdict {
  if (ticket.request !== requests.asked) return 'stale';
  return ticket.edits === requests.edits ? 'draw' : 'keep-route';
}

/**
 * What stays chosen when a listing is drawn: a listing of the folder on display again (a
 * route typed and "Ir" on the same folder) keeps what is still in it; another folder starts
 * with nothing chosen.
 */
export function keptChoice<T extends string | null>(shown: string | null, next: Listing, chosen: T, dir: boolean): T | null {
  if (chosen === null || shown !== next.path) return null;
  return next.entries.some((e) => e.name === chosen && e.dir === dir) ? chosen : null;
}

export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

function filterExtensions(filters: readonly DialogFilter[] | undefined): string[] | null {
  const all = (filters ?? []).flatMap((f) => f.extensions.map((e) => e.toLowerCase().replace(/^\./, '')));
  return all.length === 0 || all.includes('*') ? null : all;
}

/** Extensions compare without regard to case: "FOTO.PNG" passes the filter "png". */
export function matchesFilters(name: string, filters?: readonly DialogFilter[]): boolean {
  const extensions = filterExtensions(filters);
  return extensions === null || extensions.includes(extensionOf(name));
}

export function visibleEntries(entries: readonly DirEntry[], mode: DialogMode, filters?: readonly DialogFilter[]): DirEntry[] {
  return entries.filter((e) => e.dir || (mode !== 'folder' && matchesFilters(e.name, filters)));
}

function separatorOf(path: string): string {
  return path.includes('\\') && !path.includes('/') ? '\\' : '/';
}

export function joinPath(dir: string, name: string): string {
  const sep = separatorOf(dir);
  return dir.endsWith(sep) ? dir + name : dir + sep + name;
}

const ABSOLUTE = /^(\/|[A-Za-z]:[\\/]|\\\\)/;

/** A proposed path split into the folder to open (only when absolute) and the file name. */
export function splitDefaultPath(defaultPath: string | undefined): { dir?: string; name: string } {
  if (!defaultPath) return { name: '' };
  const cut = Math.max(defaultPath.lastIndexOf('/'), defaultPath.lastIndexOf('\\'));
  if (cut < 0) return { name: defaultPath };
  const dir = defaultPath.slice(0, cut) || defaultPath.slice(0, 1);
  return { ...(ABSOLUTE.test(defaultPath) ? { dir } : {}), name: defaultPath.slice(cut + 1) };
}

export type NameCheck = { name: string } | { error: string };

/**
 * The file name a save dialog answers for what was typed. A name without one of the
 * filter's extensions gets the first one, so an exported file can be opened again
 * through a dialog with the same filter.
 */
export function resolveSaveName(typed: string, filters?: readonly DialogFilter[]): NameCheck {
  const name = typed.trim();
  if (name === '') return { error: 'Escribí un nombre para el archivo' };
  if (/[/\\]/.test(name) || name === '.' || name === '..') return { error: 'El nombre no puede llevar «/» ni «\\»' };
  const extensions = filterExtensions(filters);
  if (extensions === null || extensions.includes(extensionOf(name))) return { name };
  return { name: `${name}.${extensions[0]}` };
}

export function modeOf(kind: 'open' | 'save', options: OpenOptions | SaveOptions): DialogMode {
  if (kind === 'save') return 'save';
  return (options as OpenOptions).directory ? 'folder' : 'open';
}
