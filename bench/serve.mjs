// Starts `vireta --serve` for a benchmark with HOME and the XDG folders inside `home`, and
// answers the child process and the printed address.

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
