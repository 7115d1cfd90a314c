// Where a drop-down menu opens: under its trigger, flipped above when it would run
// off the bottom and there is room above, and kept inside the window sideways.

export interface Rect {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

const GAP = 4;
const MARGIN = 8;

export function dropdownPosition(
  trigger: Rect,
  menu: { width: number; height: number },
  viewport: { width: number; height: number },
  align: 'left' | 'right',
): { left: number; top: number } {
  const wanted = align === 'right' ? trigger.right - menu.width : trigger.left;
  const left = Math.min(Math.max(wanted, MARGIN), viewport.width - menu.width - MARGIN);
  const below = trigger.bottom + GAP;
  const above = trigger.top - GAP - menu.height;
  const overflows = below + menu.height > viewport.height - MARGIN;
  return { left, top: overflows && above > MARGIN ? above : below };
}
