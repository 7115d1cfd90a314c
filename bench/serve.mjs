// What the page benchmarks share: `vireta --serve` started with HOME and the XDG folders
// inside `home` (answers the child process and the printed address), and a test picture.

import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

export async function startServe(exe, home) {
  const server = spawn(exe, ['--serve', '--port', '0'], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache') },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const url = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error('vireta printed no address')), 15000);
    createInterface({ input: server.stdout }).on('line', (line) => {
      const m = /http:\/\/127\.0\.0\.1:\d+\/#t=[0-9a-f]+/.exec(line);
      if (m) {
        clearTimeout(timer);
        ok(m[0]);
      }
    });
  });
  return { server, url };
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
