import { describe, expect, it } from 'vitest';
import { openMenuKey, stepActive } from './menuKeys';
import type { MenuEntry } from './types';

const run = () => {};
const on = (label: string): MenuEntry => ({ label, run });
const off = (label: string): MenuEntry => ({ label, run, disabled: true });
const items: MenuEntry[] = [{ section: 'S' }, on('a'), 'sep', on('b'), off('c')];

describe('stepActive', () => {
  it.each([
    { name: 'down from nothing takes the first action', active: null, step: 1 as const, next: 1 },
    { name: 'up from nothing takes the last enabled action', active: null, step: -1 as const, next: 3 },
    { name: 'down skips separators', active: 1, step: 1 as const, next: 3 },
    { name: 'down past a disabled last item wraps to the first', active: 3, step: 1 as const, next: 1 },
    { name: 'up from the first wraps to the last enabled', active: 1, step: -1 as const, next: 3 },
  ])('$name', ({ active, step, next }) => {
    expect(stepActive(items, active, step)).toBe(next);
  });

  it('finds nothing in a menu without enabled actions', () => {
    expect(stepActive(['sep', off('x')], null, 1)).toBeNull();
  });
});

describe('openMenuKey', () => {
  it.each([
    { name: 'Escape', e: { key: 'Escape' }, action: 'close' },
    { name: 'Space', e: { key: ' ' }, action: 'run' },
    { name: 'Right', e: { key: 'ArrowRight' }, action: 'nextMenu' },
    { name: 'Tab', e: { key: 'Tab' }, action: 'closeAndPass' },
    { name: 'Ctrl S', e: { key: 's', ctrlKey: true }, action: 'closeAndPass' },
    { name: 'Cmd Enter', e: { key: 'Enter', metaKey: true }, action: 'closeAndPass' },
    { name: 'a letter', e: { key: 'x' }, action: null },
  ])('$name', ({ e, action }) => {
    expect(openMenuKey({ ctrlKey: false, metaKey: false, ...e })).toBe(action);
  });
});
