import { describe, expect, it } from 'vitest';
import type { Label } from '../../projects/types';
import {
  defaultMarkSize,
  initialSlots,
  parseQuickCount,
  quickCountFooter,
  quickCountKey,
  quickCountKeyAction,
  quickCountRows,
  setupResult,
  sizeDown,
  sizeUp,
  withExistingLabels,
} from './quickCountModel';

const label = (id: string, name = id): Label => ({ id, name, color: `#${id.length}00`, description: '' });

describe('defaultMarkSize', () => {
  it.each([
    { name: 'median of three after dropping 2', sizes: [10, 12, 40, 2], img: [1000, 800], um: null, want: 12 },
    { name: 'upper middle of an even count', sizes: [10, 12, 40, 50], img: [1000, 800], um: null, want: 40 },
    { name: 'rounds the median', sizes: [12.6], img: [1000, 800], um: null, want: 13 },
    { name: 'a 15 µm cell at 0.5 µm/px', sizes: [], img: [1000, 800], um: 0.5, want: 30 },
    { name: 'large pixels still give 6', sizes: [1, 2], img: [1000, 800], um: 10, want: 6 },
    { name: '3 % of the shorter side', sizes: [], img: [1000, 800], um: null, want: 24 },
    { name: 'a tiny picture gives 6', sizes: [], img: [40, 30], um: null, want: 6 },
  ])('$name', ({ sizes, img, um, want }) => {
    expect(defaultMarkSize(sizes, { width: img[0], height: img[1] }, um)).toBe(want);
  });
});

describe('size keys', () => {
  it.each([
    { name: '] on 10', f: sizeUp, from: 10, want: 13 },
    { name: '[ on 10', f: sizeDown, from: 10, want: 9 },
    { name: '[ on 2 stays', f: sizeDown, from: 2, want: 2 },
    { name: '[ on 3', f: sizeDown, from: 3, want: 3 },
  ])('$name', ({ f, from, want }) => expect(f(from)).toBe(want));
});

describe('stored configuration', () => {
  it('lives under the project and scope', () => {
    expect(quickCountKey('p_1', 'training')).toBe('vireta.quickCount.p_1.training');
  });

  it.each([
    { name: 'valid', text: '{"labelIds":["l_a","l_b"],"size":12}', want: { labelIds: ['l_a', 'l_b'], size: 12 } },
    {
      name: 'non-string ids dropped, at most four',
      text: '{"labelIds":["a",1,"b","c","d","e"],"size":3}',
      want: { labelIds: ['a', 'b', 'c', 'd'], size: 3 },
    },
    { name: 'not JSON', text: '{labelIds', want: null },
    { name: 'nothing stored', text: null, want: null },
    { name: 'no list', text: '{"labelIds":"l_a","size":12}', want: null },
    { name: 'size as text', text: '{"labelIds":[],"size":"12"}', want: null },
    { name: 'size 0 would pan', text: '{"labelIds":["a"],"size":0}', want: null },
    { name: 'negative size', text: '{"labelIds":["a"],"size":-4}', want: null },
    { name: 'size 1', text: '{"labelIds":["a"],"size":1}', want: null },
    { name: 'fractional size', text: '{"labelIds":["a"],"size":7.5}', want: null },
    { name: 'null', text: 'null', want: null },
  ])('$name', ({ text, want }) => expect(parseQuickCount(text)).toEqual(want));

  it('drops deleted labels; key 1 then belongs to the former second label', () => {
    const labels = [label('l_b'), label('l_c')];
    const started = withExistingLabels({ labelIds: ['l_a', 'l_b', 'l_c'], size: 10 }, labels);
    expect(started.labelIds).toEqual(['l_b', 'l_c']);
    expect(quickCountRows(labels, started, { l_b: 4 }).map((r) => [r.id, r.key, r.count])).toEqual([
      ['l_b', '1', 4],
      ['l_c', '2', 0],
    ]);
  });
});

describe('keys while counting', () => {
  const press = (key: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean }> = {}) => ({
    key,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    ...mods,
  });
  it.each([
    { name: 'digit 1', e: press('1'), want: { kind: 'slot', index: 0 } },
    { name: 'digit 9 is taken even without a slot', e: press('9'), want: { kind: 'slot', index: 8 } },
    { name: '[', e: press('['), want: { kind: 'size', size: 9 } },
    { name: ']', e: press(']'), want: { kind: 'size', size: 13 } },
    { name: 'Escape', e: press('Escape'), want: { kind: 'finish' } },
    { name: 'R', e: press('R'), want: { kind: 'swallow' } },
    { name: 'c', e: press('c'), want: { kind: 'swallow' } },
    { name: 'v', e: press('v'), want: { kind: 'swallow' } },
    { name: '0 passes (fit)', e: press('0'), want: null },
    { name: 'H passes (hide marks)', e: press('h'), want: null },
    { name: 'Ctrl+Z passes', e: press('z', { ctrlKey: true }), want: null },
    { name: 'Ctrl+1 passes', e: press('1', { ctrlKey: true }), want: null },
    { name: 'Alt+1 passes', e: press('1', { altKey: true }), want: null },
  ])('$name', ({ e, want }) => expect(quickCountKeyAction(e, 10, false)).toEqual(want));

  it('leaves keys alone in text fields and under dialogs', () => {
    expect(quickCountKeyAction(press('1'), 10, true)).toBeNull();
  });
});

describe('setup', () => {
  const labels = [label('l_a'), label('l_b'), label('l_c'), label('l_d'), label('l_e')];
  it.each([
    { name: 'stored labels that exist', initial: { labelIds: ['l_x', 'l_c'], size: 8 }, want: ['l_c', '', '', ''] },
    { name: 'first four labels when none exists', initial: { labelIds: ['l_x'], size: 8 }, want: ['l_a', 'l_b', 'l_c', 'l_d'] },
    { name: 'first four labels without a stored one', initial: null, want: ['l_a', 'l_b', 'l_c', 'l_d'] },
  ])('slots: $name', ({ initial, want }) => expect(initialSlots(labels, initial)).toEqual(want));

  it.each([
    { name: 'used slots in order, rounded size', slots: ['', 'l_b', '', 'l_a'], size: 12.4, want: { labelIds: ['l_b', 'l_a'], size: 12 } },
    { name: 'same label in slots 1 and 3', slots: ['l_a', '', 'l_a', ''], size: 12, want: null },
    { name: 'no label', slots: ['', '', '', ''], size: 12, want: null },
    { name: 'size under 2', slots: ['l_a', '', '', ''], size: 1, want: null },
    { name: 'size not a number', slots: ['l_a', '', '', ''], size: NaN, want: null },
  ])('start: $name', ({ slots, size, want }) => expect(setupResult(slots, size)).toEqual(want));

  it('writes the footer with the row count and size', () => {
    expect(quickCountFooter(2, 14)).toBe(
      'Clic marca · clic sobre una marca la reetiqueta · 1–2 etiqueta · clic derecho borra · [ ] tamaño (14 px) · H oculta marcas · F pantalla completa',
    );
  });
});
