// The handles that test builds of the interface put on the page's window, typed for the
// tests that call them inside `page.evaluate`, and the keys a test starts with.

import type { Page } from '@playwright/test';
import { waitForStore } from './store';

type Invoke = (command: string, args?: unknown, options?: { headers?: Record<string, string> }) => Promise<unknown>;

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

interface Prepared {
  mime: string;
  base64: string;
}

declare global {
  interface Window {
    __viretaKeys: {
      set: (provider: string, key: string) => Promise<void>;
      has: (provider: string) => Promise<boolean>;
      remove: (provider: string) => Promise<void>;
    };
    /** `invoke` rejects with the channel's coded error: { code, message, detail }. */
    __viretaChannel: { invoke: Invoke; encodeHeader: (v: string) => string };
    __viretaPixels?: {
      cropGeometry: (width: number, height: number, box: Rect) => { source: Rect; width: number; height: number };
      preparedSize: (width: number, height: number) => { width: number; height: number };
      onPage: (picture: CanvasImageSource, source: Rect, width: number, height: number, display: unknown, quality: number) => Promise<Prepared>;
      nativePreparer: (
        root: string,
        project: string,
        display?: unknown,
      ) => {
        picture: (imageId: string, region?: Rect) => Promise<Prepared>;
        crop: (imageId: string, box: Rect) => Promise<Prepared>;
      };
    };
    __viretaDisplayProbe: { mount: (settings: unknown, grey: boolean) => number[]; decodePng: (b64: string) => number[] };
    __viretaMountFixture: (name: string) => void;
    __viretaDetection: {
      createDetectionIO: (options: { projectsDir: string; projectId: string }) => { release: (imageId: string) => void; close?: () => void };
      buildDetectionContext: (input: Record<string, unknown>) => Promise<{ context: unknown }>;
      detectImage: (
        context: unknown,
        imageId: string,
      ) => Promise<{ detections: unknown[]; usage: { calls: number; inputTokens: number; outputTokens: number }; issues: string[]; tiles?: number }>;
    };
    /** Read only: what no screen shows (the save state, the key checks, the whole state for a leak search). */
    __viretaStore: { getState: () => Record<string, unknown> };
    __viretaPdfDisplay: (display: 'frame' | 'pages' | null) => void;
  }
}

/**
 * Waits until the page's start-up test of every key in the test's keyring has its
 * verdict: until then a listing may still reach a stand-in the test has just reset.
 */
export async function waitForKeyChecks(page: Page): Promise<void> {
  await page.waitForFunction(() =>
    Object.values(window.__viretaStore.getState().keyStatus as Record<string, string>).every((s) => s !== 'unknown' && s !== 'checking'),
  );
}

/** Stores the providers' keys in the test's keyring before the test's path begins; the page finds them when it starts again. */
export async function storeKeys(page: Page, keys: Record<string, string>): Promise<void> {
  await page.evaluate(async (keys) => {
    for (const [provider, key] of Object.entries(keys)) await window.__viretaKeys.set(provider, key);
  }, keys);
}

/** Stores the keys, then starts the page again so it finds them as it does at every start. */
export async function startWithKeys(page: Page, keys: Record<string, string>): Promise<void> {
  await storeKeys(page, keys);
  await page.reload();
  await waitForStore(page);
}
