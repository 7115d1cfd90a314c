// What the page benchmarks share: `vireta --serve` started with HOME and the XDG folders
// inside `home` (answers the child process and the printed address), the same beside the
// provider stand-in, Debian's Chromium, min / median / max, and a test picture.

import { spawn } from 'node:child_process';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from '../interface/node_modules/playwright-core/index.mjs';

const root = resolve(import.meta.dirname, '..');

// The first match of `pattern` in what `child` prints; a loaded machine gets a minute.
export function firstLine(child, pattern, what) {
  return new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`${what} printed nothing usable`)), 60_000);
    createInterface({ input: child.stdout }).on('line', (line) => {
      const m = pattern.exec(line);
      if (m) {
        clearTimeout(timer);
        ok(m[0]);
      }
    });
  });
}

export function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  return { min: v[0], median: v[Math.floor(v.length / 2)], max: v[v.length - 1] };
}

export async function startServe(exe, home, env = {}, stderr = 'pipe') {
  const server = spawn(exe, ['--serve', '--port', '0'], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache'), ...env },
    stdio: ['ignore', 'pipe', stderr],
  });
  const url = await firstLine(server, /http:\/\/127\.0\.0\.1:\d+\/#t=[0-9a-f]+/, 'vireta');
  return { server, url };
}

// The provider stand-in answering after `latencyMs`, and serve mode sending the three
// providers' requests to it; `control` is the stand-in's own address (log, reset).
export async function startServeWithStandin(exe, home, latencyMs) {
  const standin = spawn('python3', [join(root, 'testing/providers/provider_standin.py'), '--port', '0', '--model', JSON.stringify({ latencyMs })], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const control = `http://127.0.0.1:${await firstLine(standin, /^\d+$/, 'the stand-in')}`;
  const addresses = await (await fetch(`${control}/__standin/addresses`)).json();
  const { server, url } = await startServe(
    exe,
    home,
    { VIRETA_TEST_GEMINI_BASE: addresses.gemini, VIRETA_TEST_OPENAI_BASE: addresses.openai, VIRETA_TEST_ANTHROPIC_BASE: addresses.anthropic },
    'inherit',
  );
  return { standin, control, server, url };
}

export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// A `side` × `side` picture of 2500 coloured round cells on a dark ground, encoded
// as PNG by the browser in `page`; answers its base64.
export function cellPicturePng(page, side) {
  return page.evaluate(async (side) => {
    const c = document.createElement('canvas');
    c.width = side;
    c.height = side;
    const ctx = c.getContext('2d');
    ctx.fillStyle = '#101418';
    ctx.fillRect(0, 0, side, side);
    for (let i = 0; i < 2500; i++) {
      ctx.fillStyle = `hsl(${(i * 37) % 360} 60% ${40 + (i % 30)}%)`;
      ctx.beginPath();
      ctx.arc((i * 7919) % side, (i * 104729) % side, 8 + (i % 25), 0, Math.PI * 2);
      ctx.fill();
    }
    const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }, side);
}

/**
 * Runs `work` in the page; with `on`, prints the heaviest functions (self time) of a CPU
 * profile of it ("(program)" is the browser's own work: style, layout, paint, raster).
 */
export async function profiled(page, on, work) {
  if (!on) return work();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
  await cdp.send('Profiler.start');
  const result = await work();
  const { profile } = await cdp.send('Profiler.stop');
  const self = new Map();
  const byId = new Map(profile.nodes.map((nd) => [nd.id, nd]));
  const parent = new Map(profile.nodes.flatMap((nd) => (nd.children ?? []).map((c) => [c, nd])));
  const name = (f) => `${f.functionName || '(anon)'} ${f.url.split('/').pop()}:${f.lineNumber}`;
  profile.samples.forEach((id, i) => {
    const node = byId.get(id);
    const f = node.callFrame;
    // A browser function called from the page's script is named with its caller: setTransform ← stampFor.
    const caller = f.url === '' && f.lineNumber === -1 && parent.get(id)?.callFrame.url ? ` ← ${name(parent.get(id).callFrame)}` : '';
    const key = `${name(f)}${caller}`;
    self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
  });
  console.log([...self].sort((a, b) => b[1] - a[1]).slice(0, 25).map(([k, v]) => `${v.toFixed(1).padStart(8)} ms  ${k}`).join('\n'));
  await cdp.detach();
  return result;
}
