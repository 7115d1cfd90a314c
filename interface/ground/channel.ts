// The page side of the command channel. The transport follows from the page's
// own origin: the window serves the page under vireta://app, serve mode under
// http://127.0.0.1 with a per-launch token in the address fragment.

import { CodedError, errorMessage, toCodedError } from './errors';
import { jsonText } from './jsonText';

export type Transport = 'window' | 'serve' | 'browser';

const TOKEN_KEY = 'vireta.serveToken';

export function detectTransport(loc: Pick<Location, 'protocol' | 'hostname'>): Transport {
  if (loc.protocol === 'vireta:') return 'window';
  if (loc.protocol === 'http:' && loc.hostname === '127.0.0.1') return 'serve';
  return 'browser';
}

export const TRANSPORT: Transport = typeof location === 'undefined' ? 'browser' : detectTransport(location);

/** True under both native transports: the commands of the native side are reachable. */
export const IS_DESKTOP = TRANSPORT !== 'browser';

const TOKEN_IN_ADDRESS = /(?:^#|&)t=([0-9a-f]+)/;

// The token travels in the fragment so it is never sent to the server in a URL or
// written to its logs; keep it for reloads and drop it from the visible address.
function serveToken(): string {
  const match = TOKEN_IN_ADDRESS.exec(location.hash);
  if (match) {
    sessionStorage.setItem(TOKEN_KEY, match[1]);
    history.replaceState(null, '', location.pathname + location.search);
    return match[1];
  }
  return sessionStorage.getItem(TOKEN_KEY) ?? '';
}

const token = TRANSPORT === 'serve' ? serveToken() : '';

/**
 * True when the address now names another token than this page's (the new address pasted
 * into a tab of an earlier run): it is kept for the reload that must follow, since this
 * page sends its own token with every call.
 */
export function tookNewAddress(): boolean {
  if (TRANSPORT !== 'serve') return false;
  const match = TOKEN_IN_ADDRESS.exec(location.hash);
  if (!match || match[1] === token) return false;
  sessionStorage.setItem(TOKEN_KEY, match[1]);
  return true;
}

/**
 * Standard percent-encoding of a header value (encodeURIComponent). The native side
 * decodes each `x-` value exactly once, so every caller encodes exactly once.
 */
export function encodeHeader(value: string): string {
  return encodeURIComponent(value);
}

export type InvokeArgs = Record<string, unknown> | ArrayBuffer | ArrayBufferView | number[];

export interface InvokeOptions {
  headers?: Record<string, string>;
}

function commandUrl(command: string): string {
  const name = encodeURIComponent(command);
  return TRANSPORT === 'window' ? `vireta://app/__ipc/${name}` : `/__ipc/${name}`;
}

async function toBody(args: InvokeArgs): Promise<{ body: BodyInit; raw: boolean }> {
  const { body, raw } = bodyOf(args);
  // Chromium hands a Blob to its network process as it is, where a string or buffer body is
  // copied through it piece by piece: a 60 MB save took 4–6 s to leave the tab, and no other
  // call's answer came in meanwhile. The window's web view cannot take a Blob body.
  return { body: TRANSPORT === 'serve' ? new Blob([body]) : body, raw };
}

function bodyOf(args: InvokeArgs): { body: ArrayBuffer | string; raw: boolean } {
  if (args instanceof ArrayBuffer) return { body: args, raw: true };
  if (ArrayBuffer.isView(args)) {
    // Copy the view's own bytes: a view may cover only part of its buffer.
    const bytes = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    return { body: bytes.slice().buffer, raw: true };
  }
  if (Array.isArray(args)) return { body: new Uint8Array(args).buffer, raw: true };
  // A Blob body crashes the web view's request handling: callers pass bytes.
  return { body: jsonText(args), raw: false };
}

// The window sends a large answer packed: its web view passes a custom scheme's answer
// to the page in small pieces, slow by the piece.
function unpacked(response: Response): Response {
  if (response.headers.get('x-vireta-packed') !== 'gzip' || !response.body) return response;
  return new Response(response.body.pipeThrough(new DecompressionStream('gzip')));
}

/** What a failed call rejects with when the native side cannot be reached at all. */
export const UNREACHABLE = 'No hay conexión con el proceso de Vireta';

/** The code of every call of a serve-mode tab whose token the running Vireta does not know. */
export const RESTARTED = 'RESTARTED';
export const ADDRESS_HINT = 'Abrí la dirección nueva que Vireta muestra al iniciarse («Vireta sirve la interfaz en http://127.0.0.1:…/#t=…»).';
export const RESTARTED_TEXT = `Vireta se reinició: esta pestaña es de la sesión anterior y ya no puede guardar ni leer nada. ${ADDRESS_HINT}`;
export const NO_TOKEN_TEXT = `Esta pestaña se abrió sin la clave de la sesión de Vireta y no puede guardar ni leer nada. ${ADDRESS_HINT}`;

// Serve mode answers "Forbidden" to a token that is not its own: the tab belongs to an
// earlier run on the same port. No later call can succeed, so none is sent.
let refusedText: string | null = null;
// No answer came to the last call: the process is gone, or at another address now.
let unreachable = false;
const lostListeners = new Set<() => void>();

/** The text every call now fails with, once serve mode has refused this tab's token; else null. */
export function serveRefusal(): string | null {
  return refusedText;
}

/** Listens for the refusal of this tab's token and for the process being lost or found again. */
export function onProcessLost(listener: () => void): () => void {
  lostListeners.add(listener);
  return () => lostListeners.delete(listener);
}

/**
 * Why this serve-mode tab cannot reach its process now: `refused` (it was started again on
 * this port: the page at the new address shares this tab's storage), `unreachable` (no
 * answer came: it is gone, or runs at another address, whose pages cannot read this
 * tab's storage); null while it answers.
 */
export function processLost(): 'refused' | 'unreachable' | null {
  if (refusedText !== null) return 'refused';
  return unreachable ? 'unreachable' : null;
}

function setUnreachable(value: boolean): void {
  if (unreachable === value || TRANSPORT !== 'serve') return;
  unreachable = value;
  for (const listener of lostListeners) listener();
}

function refuseTab(): CodedError {
  if (refusedText === null) {
    refusedText = token === '' ? NO_TOKEN_TEXT : RESTARTED_TEXT;
    for (const listener of lostListeners) listener();
  }
  return new CodedError(RESTARTED, refusedText);
}

/**
 * Calls a native command. Resolves with the JSON answer or, for commands that
 * answer bytes, an ArrayBuffer; rejects with a `CodedError`: the native side's
 * code and text ("DISK_FULL: No space left on device" gives code DISK_FULL),
 * `OFFLINE` when no answer came, `UNCODED` for a text without a code.
 */
export async function invoke<T = unknown>(command: string, args: InvokeArgs = {}, options: InvokeOptions = {}): Promise<T> {
  if (!IS_DESKTOP) throw new CodedError('NOT_AVAILABLE', `La función nativa «${command}» no está disponible en el navegador`);
  try {
    const { body, raw } = await toBody(args);
    const headers: Record<string, string> = {
      'content-type': raw ? 'application/octet-stream' : 'application/json',
      ...options.headers,
    };
    if (TRANSPORT === 'serve') {
      if (refusedText !== null) throw new CodedError(RESTARTED, refusedText);
      headers['x-vireta-token'] = token;
    }
    let response: Response;
    try {
      response = await fetch(commandUrl(command), { method: 'POST', body, headers });
    } catch (err) {
      // fetch rejects only when no answer came: the process is gone or the connection dropped.
      setUnreachable(true);
      throw new CodedError('OFFLINE', UNREACHABLE, errorMessage(err));
    }
    setUnreachable(false);
    if (!response.ok) {
      const text = await response.text();
      if (TRANSPORT === 'serve' && response.status === 403 && text === 'Forbidden') throw refuseTab();
      throw toCodedError(text);
    }
    const type = response.headers.get('content-type') ?? '';
    const answer = unpacked(response);
    if (type.startsWith('application/json')) return (await answer.json()) as T;
    return (await answer.arrayBuffer()) as T;
  } catch (err) {
    throw toCodedError(err);
  }
}

type Listener = (payload: unknown) => void;
const listeners = new Map<string, Set<Listener>>();
let started = false;

function deliver(event: string, payload: unknown): void {
  for (const listener of listeners.get(event) ?? []) listener(payload);
}

function startEvents(): void {
  if (started) return;
  started = true;
  if (TRANSPORT === 'window') {
    window.addEventListener('vireta-native', (e) => {
      const { event, payload } = (e as CustomEvent<{ event: string; payload: unknown }>).detail;
      deliver(event, payload);
    });
  } else if (TRANSPORT === 'serve') {
    openEvents(FIRST_REOPEN_MS);
  }
}

// EventSource retries a dropped stream by itself but gives up on a refusal (serve mode
// refuses a stream past its few, 503): the page asks again, less often each time.
const FIRST_REOPEN_MS = 1_000;
const LAST_REOPEN_MS = 30_000;

function openEvents(pause: number): void {
  // A tab whose token was refused can never hear from this Vireta.
  if (refusedText !== null) return;
  const source = new EventSource(`/__events?t=${token}`);
  source.onopen = () => {
    pause = FIRST_REOPEN_MS;
  };
  source.onmessage = (e) => {
    const { event, payload } = JSON.parse(e.data) as { event: string; payload: unknown };
    deliver(event, payload);
  };
  source.onerror = () => {
    if (source.readyState !== EventSource.CLOSED) return;
    setTimeout(() => openEvents(Math.min(pause * 2, LAST_REOPEN_MS)), pause);
  };
}

/** Listens to an event sent by the native side; returns the function that stops listening. */
export function listen(event: string, listener: Listener): () => void {
  startEvents();
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  set.add(listener);
  return () => set.delete(listener);
}
