// @vitest-environment node
// A zip with more entries than 16 bits count, read by Python and Info-ZIP.
// In CI a missing program fails the suite (scripts/setup installs them), and so it does under
// scripts/test; elsewhere its checks are skipped (realTools.testkit.ts).

import { expect, it } from 'vitest';
import { SLOW, scratchFolder, withTools } from './realTools.testkit';
import { readZip, unzipTest } from './toolChecks.testkit';
import { zipFiles } from './zip';

const write = scratchFolder();

withTools(['openpyxl', 'unzip'], 'zips in Python and Info-ZIP', () => {
  it(
    'with more entries than 16 bits count, every entry is listed and checks out',
    () => {
      const files = Array.from({ length: 70_000 }, (_, i): [string, Uint8Array] => [
        `img/${String(i).padStart(5, '0')}.roi`,
        new Uint8Array([i & 0xff, i >> 8]),
      ]);
      const path = write('muchas.zip', zipFiles(files, 6, new Date()));
      // Python reads past a wrong count; Info-ZIP checks it against the directory.
      expect(unzipTest(path)).toMatch(/^No errors detected/);
      const entries = readZip(path);
      expect(entries).toHaveLength(70_000);
      expect(entries[69_999]).toMatchObject({ name: 'img/69999.roi', compressType: 8, size: 2 });
    },
    SLOW,
  );
});
