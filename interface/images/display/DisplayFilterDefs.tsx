import type { DisplaySettings } from '../../projects/types';
import { displayFilterPrimitives, type FilterPrimitive } from './filter';

const FUNCS = ['feFuncR', 'feFuncG', 'feFuncB'] as const;

function Primitive({ p }: { p: FilterPrimitive }) {
  if (p.kind === 'matrix') return <feColorMatrix type="matrix" values={p.values.join(' ')} />;
  return (
    <feComponentTransfer>
      {FUNCS.map((Func, i) => (
        <Func key={Func} type="table" tableValues={p.channels[i].join(' ')} />
      ))}
    </feComponentTransfer>
  );
}

/**
 * The hidden SVG filter a view's picture refers to. Filters interpolate in linearRGB unless told
 * otherwise, which would give other values than the pixel path; neutral settings render nothing.
 */
export function DisplayFilterDefs({ id, settings }: { id: string; settings: DisplaySettings | null | undefined }) {
  const primitives = displayFilterPrimitives(settings);
  if (primitives.length === 0) return null;
  return (
    <svg width={0} height={0} aria-hidden="true" focusable="false" style={{ position: 'absolute', width: 0, height: 0 }}>
      <filter id={id} colorInterpolationFilters="sRGB" x="0" y="0" width="100%" height="100%">
        {primitives.map((p, i) => (
          <Primitive key={i} p={p} />
        ))}
      </filter>
    </svg>
  );
}
