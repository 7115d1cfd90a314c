import { type ExperimentalUnitKind, type GroupStats, type Metric, type TestChoice, significanceStars } from '../stats';
import { adjustedPText, anovaTexts, formatAdaptive, formatFixed2, noTestText, tTestTexts } from './groupModel';

interface TestBlockProps {
  test: TestChoice;
  groups: readonly GroupStats[];
  reference: number | 'all';
  unit: ExperimentalUnitKind;
  metric: Metric;
}

export function TestBlock({ test, groups, reference, unit, metric }: TestBlockProps) {
  if (test.kind === 'none')
    return (
      <p className="rs-test muted" data-test="none">
        {noTestText(unit)}
      </p>
    );
  if (test.kind === 't') {
    const ref = reference === 0 ? 0 : 1;
    const texts = tTestTexts(test.welch, groups[1 - ref], groups[ref], metric);
    return (
      <div className="rs-test" data-test="t">
        <div className={`headline${texts.significant ? ' sig' : ''}`}>{texts.headline}</div>
        {texts.lines.map((l) => (
          <div key={l} className="muted">
            {l}
          </div>
        ))}
      </div>
    );
  }
  const texts = anovaTexts(test);
  return (
    <div className="rs-test" data-test="anova">
      <div className={`headline${texts.significant ? ' sig' : ''}`}>{texts.headline}</div>
      {texts.lines.map((l) => (
        <div key={l} className="muted">
          {l}
        </div>
      ))}
      <table className="table rs-table" style={{ marginTop: 6 }}>
        <thead>
          <tr>
            <th>Comparación</th>
            <th className="r">Diferencia</th>
            <th className="r">t (gl)</th>
            <th className="r" title="p ajustado por Holm–Bonferroni">
              p (Holm)
            </th>
            <th />
          </tr>
        </thead>
        <tbody>
          {test.pairs.map((pair) => {
            const significant = pair.pAdj < 0.05;
            return (
              <tr key={`${pair.a}-${pair.b}`}>
                <td>
                  {groups[pair.a].key} vs {groups[pair.b].key}
                </td>
                <td className="r">{formatAdaptive(pair.diff)}</td>
                <td className="r">
                  {formatFixed2(pair.t)} ({formatFixed2(pair.df)})
                </td>
                <td className={`r${significant ? ' rs-sig' : ''}`}>{adjustedPText(pair.pAdj)}</td>
                <td className={significant ? 'rs-sig' : 'muted'}>{significanceStars(pair.pAdj)}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <div className="field-hint" style={{ marginTop: 6 }}>
        Comparaciones de a pares con t de Welch y corrección de Holm (no es Tukey HSD). * p &lt; 0,05 · ** p &lt; 0,01 · *** p &lt; 0,001
      </div>
    </div>
  );
}
