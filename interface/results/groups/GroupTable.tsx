import type { GroupStats, Grouping } from '../stats';
import { formatAdaptive } from './groupModel';

function Row({ group, isReference, missing }: { group: GroupStats; isReference: boolean; missing?: boolean }) {
  return (
    <tr className={missing ? 'muted' : undefined}>
      <td>
        {group.key}
        {isReference && <span className="rs-ref">ref.</span>}
      </td>
      <td className="r">{group.n}</td>
      <td className="r">
        {formatAdaptive(group.mean)} ± {formatAdaptive(group.sd)}
      </td>
      <td className="r">{formatAdaptive(group.sem)}</td>
      <td className="r">{formatAdaptive(group.median)}</td>
      <td className="r">
        {formatAdaptive(group.min)} – {formatAdaptive(group.max)}
      </td>
    </tr>
  );
}

export function GroupTable({ field, grouping, reference }: { field: string; grouping: Grouping; reference: number | null }) {
  return (
    <div className="table-x">
      <table className="table rs-table" data-table="groups">
        <thead>
          <tr>
            <th>{field}</th>
            <th className="r">n</th>
            <th className="r">Media ± DE</th>
            <th className="r">EEM</th>
            <th className="r">Mediana</th>
            <th className="r">Mín – Máx</th>
          </tr>
        </thead>
        <tbody>
          {grouping.groups.map((g, i) => (
            <Row key={g.key} group={g} isReference={i === reference && grouping.groups.length >= 2} />
          ))}
          {grouping.missing && <Row group={grouping.missing} isReference={false} missing />}
        </tbody>
      </table>
    </div>
  );
}
