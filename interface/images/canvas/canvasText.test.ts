import { describe, expect, it } from 'vitest';
import { copiedMarksMessage, copyMarks, markClipboard, pastedMarksMessage, resolveClipboardMarks } from './clipboard';
import { popoverChips, popoverEnter, popoverHint } from './labelPopoverModel';
import { placeBesideShape } from './placement';
import { scaleBarFor } from './scaleBar';

describe('scaleBarFor', () => {
  it.each([
    { name: '0.5 µm/px at scale 1', um: 0.5, s: 1, len: 50, px: 100, label: '50 µm' },
    { name: 'first candidate fails, 2n fits', um: 1, s: 1, len: 100, px: 100, label: '100 µm' },
    { name: 'zoomed out to millimetres', um: 2, s: 0.1, len: 2000, px: 100, label: '2 mm' },
    { name: 'below one micrometre', um: 0.005, s: 1, len: 0.5, px: 100, label: '0,5 µm' },
    { name: 'two significant digits', um: 0.0004, s: 1, len: 0.05, px: 125, label: '0,05 µm' },
    { name: 'ten times n when none fits', um: 0.72, s: 1, len: 100, px: 138.888 },
  ])('$name', ({ um, s, len, px, label }) => {
    const bar = scaleBarFor(um, s)!;
    expect(bar.lengthUm).toBe(len);
    expect(bar.widthPx).toBeCloseTo(px, 2);
    if (label) expect(bar.label).toBe(label);
  });

  it.each([
    [0, 1],
    [-1, 1],
    [1, 0],
    [NaN, 1],
    [Infinity, 1],
  ])('no bar for %s µm/px at %s', (um, s) => {
    expect(scaleBarFor(um, s)).toBeNull();
  });
});

describe('placeBesideShape', () => {
  const c = { width: 1000, height: 600 };
  it.each([
    { name: 'left of the shape', r: { left: 400, top: 100, width: 50, height: 50 }, at: { left: 146, top: 96 } },
    { name: 'no room left: right of it', r: { left: 100, top: 100, width: 50, height: 50 }, at: { left: 160, top: 96 } },
    { name: 'no room either side: against the right edge', r: { left: 100, top: 100, width: 800, height: 50 }, at: { left: 748, top: 96 } },
    { name: 'top kept inside', r: { left: 400, top: 590, width: 50, height: 50 }, at: { left: 146, top: 452 } },
    {
      name: 'container lower than the popover',
      r: { left: 400, top: 50, width: 5, height: 5 },
      c: { width: 1000, height: 100 },
      at: { left: 146, top: 8 },
    },
  ])('$name', ({ r, at, c: cc }) => expect(placeBesideShape(r, cc ?? c)).toEqual(at));
});

describe('mark clipboard', () => {
  const mark = (labelId: string, labelName: string) => ({ shape: 'rect' as const, x: 0, y: 0, w: 0.1, h: 0.1, labelId, labelName });

  it('matches by id, then by trimmed case-free name, and names each missing label once', () => {
    copyMarks([mark('l_1', 'Viva'), mark('l_x', ' muerta '), mark('l_y', 'Viva'), mark('l_z', 'Rara'), mark('l_w', 'Rara')]);
    const { items, skipped } = resolveClipboardMarks([
      { id: 'l_1', name: 'Otra' },
      { id: 'l_2', name: 'Muerta' },
    ]);
    expect(items.map((i) => i.targetLabelId)).toEqual(['l_1', 'l_2']);
    expect(skipped).toEqual(['Viva', 'Rara']);
    expect(pastedMarksMessage(items.length, skipped)).toBe('Se pegaron 2 marcas. Se omitieron las de «Viva», «Rara» (etiqueta inexistente aquí)');
  });

  it('copies are independent of the originals', () => {
    const original = { ...mark('l_1', 'Viva'), note: 'borde' };
    copyMarks([original]);
    original.x = 0.9;
    expect(markClipboard.marks[0]).toMatchObject({ x: 0, note: 'borde' });
  });

  it.each([
    { out: copiedMarksMessage(1), want: 'Se copió 1 marca' },
    { out: copiedMarksMessage(3), want: 'Se copiaron 3 marcas' },
    { out: pastedMarksMessage(1, []), want: 'Se pegó 1 marca' },
    { out: pastedMarksMessage(0, ['Viva']), want: 'Se pegaron 0 marcas. Se omitieron las de «Viva» (etiqueta inexistente aquí)' },
  ])('$want', ({ out, want }) => expect(out).toBe(want));
});

describe('label popover', () => {
  const labels = [
    { id: 'l_v', name: 'Viva', color: '#22d3ee' },
    { id: 'l_m', name: 'Muerta', color: '#e879f9' },
    { id: 'l_a', name: 'Apoptótica', color: '#fb923c' },
  ];
  it.each([
    { name: '"vi" picks Viva', typed: 'vi', act: { kind: 'pick', id: 'l_v' } },
    { name: 'exact match in another case', typed: ' MUERTA ', act: { kind: 'pick', id: 'l_m' } },
    { name: '"x" creates x', typed: 'x', act: { kind: 'create', name: 'x' } },
    { name: 'several partial matches create', typed: 't', act: { kind: 'create', name: 't' } },
    { name: 'nothing typed picks the active label', typed: '  ', active: 'l_m', act: { kind: 'pick', id: 'l_m' } },
    { name: 'nothing typed and no active label focuses the name', typed: '', act: { kind: 'focusName' } },
  ])('Enter: $name', ({ typed, active, act }) => expect(popoverEnter(labels, typed, active ?? null)).toEqual(act));

  it.each([
    { typed: '', hint: 'Enter confirma · Esc cancela' },
    { typed: 'mu', hint: 'Enter confirma · Esc cancela' },
    { typed: 't', hint: 'Enter crea «t» · Esc cancela' },
    { typed: 'Nueva', hint: 'Enter crea «Nueva» · Esc cancela' },
  ])('hint for "$typed"', ({ typed, hint }) => expect(popoverHint(labels, typed)).toBe(hint));

  it('filters chips while typing, keeping each label’s key, and highlights the exact or first match', () => {
    expect(popoverChips(labels, '', 'l_m')).toMatchObject({ chips: [{ key: 1 }, { key: 2 }, { key: 3 }], highlightedId: 'l_m' });
    const typed = popoverChips(labels, 't', null);
    expect(typed.chips.map((c) => [c.label.id, c.key])).toEqual([
      ['l_m', 2],
      ['l_a', 3],
    ]);
    expect(typed.highlightedId).toBe('l_m');
    const many = Array.from({ length: 12 }, (_, i) => ({ id: `l_${i}`, name: `E${i}`, color: '#fff' }));
    expect(popoverChips(many, '', null).chips).toHaveLength(9);
  });
});
