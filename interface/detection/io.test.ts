import { describe, expect, it } from 'vitest';
import { limiter } from './io';

describe('preparation queue', () => {
  it('starts tasks in order, at most two at a time', async () => {
    const run = limiter(2);
    const started: number[] = [];
    const finish: (() => void)[] = [];
    const done = [1, 2, 3, 4].map((n) =>
      run(() => {
        started.push(n);
        return new Promise<number>((r) => finish.push(() => r(n)));
      }),
    );
    await Promise.resolve();
    expect(started).toEqual([1, 2]);
    finish[1]();
    await done[1];
    await Promise.resolve();
    expect(started).toEqual([1, 2, 3]);
    finish[0]();
    finish[2]();
    await Promise.resolve();
    await Promise.resolve();
    finish[3]?.();
    expect(await Promise.all(done)).toEqual([1, 2, 3, 4]);
  });

  it('a failed task frees its lane', async () => {
    const run = limiter(1);
    await expect(run(() => Promise.reject(new Error('roto')))).rejects.toThrow('roto');
    expect(await run(async () => 'sigue')).toBe('sigue');
  });
});
