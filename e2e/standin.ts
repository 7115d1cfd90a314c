// Starts the provider stand-in (testing/providers/provider_standin.py) for one test, with
// one address per provider, and talks to its control paths; makes synthetic pictures
// of known cells (testing/synthetic_cells.py) for the stand-in's model to look at.

import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { promisify } from 'node:util';
import { CONDITION_MS } from './budget';
import { test as appTest } from './fixtures';

const SCRIPT = resolve(__dirname, '../testing/providers/provider_standin.py');
const SYNTHETIC = resolve(__dirname, '../testing/synthetic_cells.py');

export type ProviderId = 'gemini' | 'openai' | 'anthropic';
export const PROVIDERS: ProviderId[] = ['gemini', 'openai', 'anthropic'];

export interface LoggedRequest {
  method: string;
  path: string;
  headers: [string, string][];
  body: string;
  /** The provider whose address received the request. */
  provider: ProviderId;
}

/** How the stand-in's model answers (see the stand-in's header); merged into the current settings. */
export interface ModelSettings {
  latencyMs?: number;
  usage?: { input?: number; output?: number; thoughts?: number };
  coords?: 'box_2d' | 'fractions' | 'pixels';
  wrap?: 'bare' | 'fence' | 'prose';
  listKey?: string;
  label?: string;
  labelsByColor?: Partial<Record<'red' | 'green' | 'blue', string>>;
  confidence?: number;
  classifyAtMost?: number;
  providers?: Partial<Record<ProviderId, Omit<ModelSettings, 'providers'>>>;
}

/** A script of steps for matching requests (testing/standin_base.py, provider_standin.py). */
export interface Script {
  provider?: ProviderId;
  method?: string;
  path?: string;
  pathPrefix?: string;
  responses: Record<string, unknown>[];
}

export interface Standin {
  /** The control address; no provider answers here. */
  origin: string;
  addresses: Record<ProviderId, string>;
  /** The environment that points each provider of a test build at its own address. */
  env: Record<string, string>;
  log(): Promise<LoggedRequest[]>;
  reset(): Promise<void>;
  setKeys(keys: Partial<Record<ProviderId, string>>): Promise<void>;
  setModels(models: Partial<Record<ProviderId, string[]>>): Promise<void>;
  /** A fixed text for every generation; null lets the model look at the pictures again. */
  setReply(text: string | null): Promise<void>;
  setModel(settings: ModelSettings): Promise<void>;
  script(script: Script): Promise<void>;
  /** Opens a gate: the requests a script step holds on it (`holdUntil`) are answered. */
  open(gate: string): Promise<void>;
  stats(): Promise<{ inFlight: number; maxInFlight: number; requests: number }>;
  stop(): Promise<void>;
}

/** Every value of a header in a logged request, whatever its case on the wire. */
export function headerValues(request: LoggedRequest, name: string): string[] {
  const wanted = name.toLowerCase();
  return request.headers.filter(([k]) => k.toLowerCase() === wanted).map(([, v]) => v);
}

export async function startStandin(model: ModelSettings = {}): Promise<Standin> {
  const child: ChildProcess = spawn('python3', [SCRIPT, '--port', '0', '--model', JSON.stringify(model)], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let errText = '';
  child.stderr!.on('data', (d: Buffer) => (errText += d.toString()));
  const exited = new Promise<void>((r) => child.on('exit', () => r()));
  const port = await new Promise<number>((res, rej) => {
    const timer = setTimeout(() => rej(new Error(`the stand-in printed no port:\n${errText}`)), CONDITION_MS);
    createInterface({ input: child.stdout! }).once('line', (line) => {
      clearTimeout(timer);
      const n = Number(line.trim());
      if (Number.isInteger(n) && n > 0) res(n);
      else rej(new Error(`the stand-in's first line is not a port: ${line}`));
    });
    void exited.then(() => rej(new Error(`the stand-in ended before printing its port:\n${errText}`)));
  });
  const origin = `http://127.0.0.1:${port}`;

  const control = async (path: string, body?: unknown): Promise<unknown> => {
    const res = await fetch(`${origin}/__standin/${path}`, {
      method: body === undefined ? 'GET' : 'POST',
      headers: body === undefined ? undefined : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`stand-in ${path}: ${res.status} ${await res.text()}`);
    return res.json();
  };
  const addresses = (await control('addresses')) as Record<ProviderId, string>;

  return {
    origin,
    addresses,
    env: {
      VIRETA_TEST_GEMINI_BASE: addresses.gemini,
      VIRETA_TEST_OPENAI_BASE: addresses.openai,
      VIRETA_TEST_ANTHROPIC_BASE: addresses.anthropic,
      VIRETA_TEST_RETRY_UNIT_MS: '10',
    },
    log: async () => (await control('log')) as LoggedRequest[],
    reset: async () => void (await control('reset', {})),
    setKeys: async (keys) => void (await control('keys', keys)),
    setModels: async (models) => void (await control('models', models)),
    setReply: async (text) => void (await control('reply', { text })),
    setModel: async (settings) => void (await control('model', settings)),
    script: async (script) => void (await control('script', script)),
    open: async (gate) => void (await control('open', { name: gate })),
    stats: async () => (await control('stats')) as { inFlight: number; maxInFlight: number; requests: number },
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

/** The app fixtures with a provider stand-in started per test and the app pointed at it. */
export const testWithStandin = appTest.extend<{ standin: Standin }>({
  standin: async ({}, use) => {
    const standin = await startStandin();
    await use(standin);
    await standin.stop();
  },
  appEnv: async ({ standin }, use) => {
    await use(standin.env);
  },
});

export interface SyntheticOptions {
  count: number;
  width?: number;
  height?: number;
  seed?: number;
  /** Smallest and largest cell radius in pixels. */
  radius?: [number, number];
  colors?: 'white' | 'mixed';
  /** JPEG of this quality instead of PNG. */
  quality?: number;
}

export interface SyntheticCell {
  x: number;
  y: number;
  rx: number;
  ry: number;
  color: 'white' | 'red' | 'green' | 'blue';
  /** x0, y0, x1, y1 in pixels. */
  box: [number, number, number, number];
}

export interface SyntheticPicture {
  bytes: Buffer;
  width: number;
  height: number;
  count: number;
  cells: SyntheticCell[];
}

/** A picture of `count` cells that the stand-in's model counts exactly, with the truth. */
export async function syntheticPicture(options: SyntheticOptions): Promise<SyntheticPicture> {
  const dir = mkdtempSync(join(tmpdir(), 'vireta-cells-'));
  const out = join(dir, options.quality ? 'cells.jpg' : 'cells.png');
  const args = [SYNTHETIC, out, '--count', String(options.count)];
  if (options.width) args.push('--width', String(options.width));
  if (options.height) args.push('--height', String(options.height));
  if (options.seed !== undefined) args.push('--seed', String(options.seed));
  if (options.radius) args.push('--radius', options.radius.join(','));
  if (options.colors) args.push('--colors', options.colors);
  if (options.quality) args.push('--quality', String(options.quality));
  try {
    const { stdout } = await promisify(execFile)('python3', args);
    const truth = JSON.parse(stdout) as Omit<SyntheticPicture, 'bytes'>;
    return { ...truth, bytes: readFileSync(out) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
