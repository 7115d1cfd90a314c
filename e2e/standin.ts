// Starts the provider stand-in for one test and talks to its control paths.

import { spawn, type ChildProcess } from 'node:child_process';
import { resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { test as appTest } from './fixtures';

const SCRIPT = resolve(__dirname, '../testing/providers/provider_standin.py');
const START_LIMIT_MS = 10_000;

export type ProviderId = 'gemini' | 'openai' | 'anthropic';

export interface LoggedRequest {
  method: string;
  path: string;
  headers: [string, string][];
  body: string;
}

export interface Standin {
  origin: string;
  /** The environment that points every provider of a test build at this stand-in. */
  env: Record<string, string>;
  log(): Promise<LoggedRequest[]>;
  reset(): Promise<void>;
  setKeys(keys: Partial<Record<ProviderId, string>>): Promise<void>;
  setModels(models: Partial<Record<ProviderId, string[]>>): Promise<void>;
  stop(): Promise<void>;
}

/** Every value of a header in a logged request, whatever its case on the wire. */
export function headerValues(request: LoggedRequest, name: string): string[] {
  const wanted = name.toLowerCase();
  return request.headers.filter(([k]) => k.toLowerCase() === wanted).map(([, v]) => v);
}

export async function startStandin(): Promise<Standin> {
  const child: ChildProcess = spawn('python3', [SCRIPT, '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let errText = '';
  child.stderr!.on('data', (d: Buffer) => (errText += d.toString()));
  const exited = new Promise<void>((r) => child.on('exit', () => r()));
  const port = await new Promise<number>((res, rej) => {
    const timer = setTimeout(() => rej(new Error(`the stand-in printed no port:\n${errText}`)), START_LIMIT_MS);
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

  return {
    origin,
    env: {
      VIRETA_TEST_GEMINI_BASE: origin,
      VIRETA_TEST_OPENAI_BASE: origin,
      VIRETA_TEST_ANTHROPIC_BASE: origin,
      VIRETA_TEST_PROVIDER_TIMEOUT_MS: '5000',
      VIRETA_TEST_RETRY_UNIT_MS: '10',
    },
    log: async () => (await control('log')) as LoggedRequest[],
    reset: async () => void (await control('reset', {})),
    setKeys: async (keys) => void (await control('keys', keys)),
    setModels: async (models) => void (await control('models', models)),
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
