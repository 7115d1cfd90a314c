// Steps the sign-in tests share: the account-server stand-in and the sign-in screen's fields.

import { spawn, type ChildProcess } from 'node:child_process';
import { resolve } from 'node:path';
import { createInterface } from 'node:readline';
import type { Page } from '@playwright/test';
import { CONDITION_MS } from './budget';

const ACCOUNT_STANDIN = resolve(__dirname, '../testing/account/account_standin.py');

export interface AccountServer {
  origin: string;
  child: ChildProcess;
  log: () => Promise<{ method: string; path: string; body: string }[]>;
}

export async function startAccountServer(): Promise<AccountServer> {
  const child = spawn('python3', [ACCOUNT_STANDIN, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise<string>((res, rej) => {
    const timer = setTimeout(() => rej(new Error('the account stand-in printed no port')), CONDITION_MS);
    createInterface({ input: child.stdout! }).once('line', (line) => {
      clearTimeout(timer);
      res(line.trim());
    });
  });
  const origin = `http://127.0.0.1:${port}`;
  const log = async () => (await (await fetch(`${origin}/__standin/log`)).json()) as { method: string; path: string; body: string }[];
  return { origin, child, log };
}

export async function fill(page: Page, fields: Record<string, string>): Promise<void> {
  for (const [label, value] of Object.entries(fields)) await page.getByLabel(label, { exact: true }).fill(value);
}

export async function signOut(page: Page, name: string): Promise<void> {
  await page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name }).click();
  await page.getByRole('menuitem', { name: 'Cerrar sesión' }).click();
}
