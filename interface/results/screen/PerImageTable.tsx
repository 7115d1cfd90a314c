import { memo, useMemo, useState, type ReactNode } from 'react';
import type { Label } from '../../projects/types';
import { formatInt, formatOneDecimal } from '../../ground/format';
import type { AnalysisSummary, SummaryRow } from '../summary/summary';
import { NAME_COLUMN, TOTAL_COLUMN, nextSort, sortRows, type TableSort } from './screenModel';

interface PerImageTableProps {
  summary: AnalysisSummary;
  onOpenImage: (imageId: string) => void;
}

function sameItems<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

interface RowProps {
  row: SummaryRow;
  labels: readonly Label[];
  onOpenImage: (imageId: string) => void;
}

// An edit rebuilds every summary row, yet only the edited image's record changes: rows
// compare their image and labels so the other rows of a long table are not drawn again.
const Row = memo(
  function Row({ row, labels, onOpenImage }: RowProps) {
    return (
      <tr className="clickable" title="Abrir la imagen con sus detecciones" onClick={() => onOpenImage(row.image.id)}>
        <td className="ellipsis" style={{ maxWidth: 320 }}>
          {row.image.name}
        </td>
        {labels.map((l) => {
          const n = row.counts[l.id] ?? 0;
          return (
            <td key={l.id} className={`r${n === 0 ? ' zero' : ''}`}>
              {formatInt(n)}
            </td>
          );
        })}
        <td className="r" style={{ fontWeight: 600 }}>
          {formatInt(row.total)}
        </td>
      </tr>
    );
  },
  (prev, next) => prev.row.image === next.row.image && prev.onOpenImage === next.onOpenImage && sameItems(prev.labels, next.labels),
);

function SortHeader({
  column,
  text,
  sort,
  onSort,
  right,
}: {
  column: string;
  text: ReactNode;
  sort: TableSort | null;
  onSort: (c: string) => void;
  right?: boolean;
}) {
  const active = sort?.column === column ? sort.direction : null;
  return (
    <th className={right ? 'r' : undefined} aria-sort={active === 'asc' ? 'ascending' : active === 'desc' ? 'descending' : 'none'}>
      <button type="button" className="rs-sort" onClick={() => onSort(column)}>
        {text}
        {active && <span aria-hidden="true">{active === 'asc' ? '↑' : '↓'}</span>}
      </button>
    </th>
  );
}

export const PerImageTable = memo(function PerImageTable({ summary, onOpenImage }: PerImageTableProps) {
  const [sort, setSort] = useState<TableSort | null>(null);
  const rows = useMemo(() => sortRows(summary.rows, sort), [summary.rows, sort]);
  const onSort = (column: string) => setSort((s) => nextSort(s, column));
  const labels = summary.labels;
  return (
    <div className="rs-table-scroll" style={{ maxHeight: 440 }}>
      <table className="table rs-table" data-table="per-image">
        <thead>
          <tr>
            <SortHeader column={NAME_COLUMN} text="Imagen" sort={sort} onSort={onSort} />
            {labels.map((l) => (
              <SortHeader
                key={l.id}
                column={l.id}
                right
                sort={sort}
                onSort={onSort}
                text={
                  <>
                    <span className="dot" style={{ background: l.color }} />
                    {l.name}
                  </>
                }
              />
            ))}
            <SortHeader column={TOTAL_COLUMN} text="Total" right sort={sort} onSort={onSort} />
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <Row key={row.image.id} row={row} labels={labels} onOpenImage={onOpenImage} />
          ))}
        </tbody>
        <tfoot>
          <FootRow name="Total" values={summary.byLabel.map((l) => formatInt(l.total))} total={formatInt(summary.total)} />
          <FootRow name="Promedio" values={summary.byLabel.map((l) => formatOneDecimal(l.mean))} total={formatOneDecimal(summary.totalMean)} />
          <FootRow name="Desvío" values={summary.byLabel.map((l) => formatOneDecimal(l.sd))} total={formatOneDecimal(summary.totalSd)} />
        </tfoot>
      </table>
    </div>
  );
});

function FootRow({ name, values, total }: { name: string; values: string[]; total: string }) {
  return (
    <tr>
      <td>{name}</td>
      {values.map((v, i) => (
        <td key={i} className="r">
          {v}
        </td>
      ))}
      <td className="r">{total}</td>
    </tr>
  );
}
