import { memo, useMemo, useState } from 'react';
import type { Metric } from '../stats';
import type { Project } from '../../projects/types';
import { ResultSection } from '../charts/ResultSection';
import { type ExperimentalUnitKind, chooseTest, groupRows, metricTitle, parseMetricKey } from '../stats';
import type { AnalysisSummary } from '../summary/summary';
import { CrossTableView } from './CrossTableView';
import { GroupChart } from './GroupChart';
import { GroupControls, type GroupChoices } from './GroupControls';
import { GroupTable } from './GroupTable';
import {
  anyCalibrated,
  availableFields,
  defaultGroupField,
  groupWarnings,
  metricOptions,
  referenceOf,
  replicateEnabled,
  replicateFieldOf,
  unitWord,
} from './groupModel';
import { TestBlock } from './TestBlock';

interface GroupSectionProps {
  summary: AnalysisSummary;
  project: Project;
  onOpenData: () => void;
}

const START: GroupChoices = { field: null, metric: 'total', unit: 'image', reference: null, error: 'sd', cross: null };

export const GroupSection = memo(function GroupSection({ summary, project, onOpenData }: GroupSectionProps) {
  const [choices, setChoices] = useState<GroupChoices>(START);
  const { metaFields, pixelSizeUm } = project;
  const calibration = useMemo(() => ({ pixelSizeUm }), [pixelSizeUm]);
  const fieldsOwner = useMemo(() => ({ metaFields }), [metaFields]);
  const available = useMemo(() => availableFields(fieldsOwner, summary), [fieldsOwner, summary]);
  const replicate = replicateFieldOf(fieldsOwner);
  const field = choices.field !== null && available.includes(choices.field) ? choices.field : defaultGroupField(available, replicate, summary);
  const calibrated = useMemo(() => anyCalibrated(summary, calibration), [summary, calibration]);
  const metrics = useMemo(() => metricOptions(summary.labels, calibrated), [summary.labels, calibrated]);
  const metricKey = metrics.some((m) => m.key === choices.metric) ? choices.metric : 'total';
  const metric = useMemo<Metric>(() => parseMetricKey(metricKey) ?? { kind: 'total' }, [metricKey]);
  const canReplicate = replicateEnabled(replicate, summary);
  const unit: ExperimentalUnitKind = choices.unit === 'replicate' && canReplicate ? 'replicate' : 'image';

  const grouping = useMemo(
    () => (field === null ? null : groupRows(summary, calibration, { field, metric, unit, replicateField: replicate })),
    [summary, calibration, field, metric, unit, replicate],
  );
  const keys = useMemo(() => grouping?.groups.map((g) => g.key) ?? [], [grouping]);
  const reference = referenceOf(keys, choices.reference);
  const test = useMemo(() => (grouping ? chooseTest(grouping.groups, reference) : null), [grouping, reference]);

  if (field === null || !grouping || !test) {
    return (
      <ResultSection title="Comparación por grupo">
        <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
          <div style={{ flex: 1 }}>
            <div>Cargá Condición y Réplica de cada imagen para comparar grupos</div>
            <div className="field-hint" style={{ marginTop: 4 }}>
              En el lote del análisis, vista Datos: se puede escribir como en Excel, pegar desde una planilla o extraer los datos del nombre de los
              archivos.
            </div>
          </div>
          <button type="button" className="btn" onClick={onOpenData}>
            Ir a Datos
          </button>
        </div>
      </ResultSection>
    );
  }
  const warnings = groupWarnings(grouping, { field, unit, replicatesAvailable: canReplicate, metric });
  const referenceIndex = reference === 'all' ? null : reference;
  return (
    <ResultSection
      title="Comparación por grupo"
      detail={`${metricTitle(metric, summary.labels)} · unidad: ${unitWord(unit, false)}`}
      className="rs-groups"
    >
      <GroupControls
        choices={{ ...choices, field, metric: metricKey, unit }}
        onChange={(patch) => setChoices((c) => ({ ...c, ...patch }))}
        fields={available}
        metrics={metrics}
        replicate={replicate}
        canReplicate={canReplicate}
        keys={keys}
        reference={reference}
      />
      <div className="rs-two" style={{ marginTop: 10 }}>
        <GroupChart groups={grouping.groups} reference={referenceIndex} error={choices.error} unit={metric} />
        <div>
          <GroupTable field={field} grouping={grouping} reference={referenceIndex} />
          <TestBlock test={test} groups={grouping.groups} reference={reference} unit={unit} metric={metric} />
        </div>
      </div>
      {warnings.length > 0 && (
        <ul className="rs-warnings" aria-label="Advertencias">
          {warnings.map((w) => (
            <li key={w}>{w}</li>
          ))}
        </ul>
      )}
      {choices.cross !== null && choices.cross !== field && available.includes(choices.cross) && (
        <CrossTableView summary={summary} calibration={calibration} field={field} cross={choices.cross} metric={metric} />
      )}
    </ResultSection>
  );
});
