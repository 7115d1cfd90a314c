import { describe, expect, it } from 'vitest';
import { dropdownPosition } from './dropdownPosition';

const VIEW = { width: 1000, height: 800 };
const trigger = (top: number, left = 100, w = 120, h = 30) => ({ left, right: left + w, top, bottom: top + h });

describe('dropdownPosition', () => {
  it.each([
    { name: 'opens below', t: trigger(100), m: { width: 220, height: 200 }, align: 'left' as const, out: { left: 100, top: 134 } },
    { name: 'right aligned', t: trigger(100, 600), m: { width: 220, height: 200 }, align: 'right' as const, out: { left: 500, top: 134 } },
    {
      name: 'kept 8 px from the left edge',
      t: trigger(100, 20),
      m: { width: 220, height: 100 },
      align: 'right' as const,
      out: { left: 8, top: 134 },
    },
    {
      name: 'kept inside the right edge',
      t: trigger(100, 900),
      m: { width: 220, height: 100 },
      align: 'left' as const,
      out: { left: 772, top: 134 },
    },
    { name: 'flips up near the bottom', t: trigger(700), m: { width: 220, height: 200 }, align: 'left' as const, out: { left: 100, top: 496 } },
    {
      name: 'stays below when there is no room above either',
      t: trigger(150),
      m: { width: 220, height: 700 },
      align: 'left' as const,
      out: { left: 100, top: 184 },
    },
    { name: 'unmeasured menu opens below', t: trigger(700), m: { width: 200, height: 0 }, align: 'left' as const, out: { left: 100, top: 734 } },
  ])('$name', ({ t, m, align, out }) => expect(dropdownPosition(t, m, VIEW, align)).toEqual(out));
});
