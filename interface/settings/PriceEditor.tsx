import { useMemo, useState } from 'react';
import { useAppStore } from '../ground/store';
import { openExternalUrl } from '../ground/openExternal';
import type { ModelPrice } from './appSettings';
import { PriceInput } from './PriceInput';
import { priceRow, priceRowIds, PRICING_PAGES, withAddedModel, withEditedPrice, withoutOverride, type PriceField, type PriceRow } from './priceTable';

function writePrices(change: (prices: Record<string, ModelPrice>) => Record<string, ModelPrice>) {
  const { settings, setSettings } = useAppStore.getState();
  setSettings({ prices: change(settings.prices) });
}

function RowAction({ row }: { row: PriceRow }) {
  if (row.action === 'reference') return <span className="faint">referencia</span>;
  if (row.action === null) return null;
  const reset = row.action === 'reset';
  return (
    <button
      type="button"
      className="btn btn-sm btn-ghost"
      title={reset ? 'Volver al precio de referencia' : 'Quitar el precio'}
      onClick={() => writePrices((p) => withoutOverride(p, row.id))}
    >
      {reset ? 'Restablecer' : 'Quitar'}
    </button>
  );
}

export function PriceEditor() {
  const prices = useAppStore((s) => s.settings.prices);
  const models = useAppStore((s) => s.settings.models);
  const projectModel = useAppStore((s) => s.project?.model);
  const [newModel, setNewModel] = useState('');
  const rows = useMemo(
    () => priceRowIds(Object.values(models), projectModel, prices).map((id) => priceRow(id, prices)),
    [models, projectModel, prices],
  );
  const edit = (id: string, field: PriceField) => (value: number) => writePrices((p) => withEditedPrice(p, id, field, value));
  const add = () => {
    if (newModel.trim() === '') return;
    writePrices((p) => withAddedModel(p, newModel));
    setNewModel('');
  };

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
      <p className="muted" style={{ margin: 0, fontSize: 12.5 }}>
        Precios de referencia de noviembre de 2026; verificalos en la web de cada proveedor:{' '}
        {PRICING_PAGES.map((page, i) => (
          <span key={page.label}>
            {i > 0 && ' · '}
            <button type="button" className="settings-link" onClick={() => void openExternalUrl(page.url)}>
              {page.label}
            </button>
          </span>
        ))}
        . Se usan para estimar el costo antes de analizar y para el tope de gasto.
      </p>
      <div className="panel table-x">
        <table className="table">
          <thead>
            <tr>
              <th>Modelo</th>
              <th className="r">Entrada (US$/M)</th>
              <th className="r">Salida (US$/M)</th>
              <th aria-label="Acciones" />
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr key={row.id}>
                <td>
                  <code>{row.id}</code>
                  {!row.price && <span style={{ color: 'var(--warn)', marginLeft: 8 }}>sin precio</span>}
                </td>
                <td className="r">
                  <PriceInput value={row.price?.input} label={`Precio de entrada de ${row.id}`} onCommit={edit(row.id, 'input')} />
                </td>
                <td className="r">
                  <PriceInput value={row.price?.output} label={`Precio de salida de ${row.id}`} onCommit={edit(row.id, 'output')} />
                </td>
                <td className="r" style={{ width: 110 }}>
                  <RowAction row={row} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <div style={{ display: 'flex', gap: 8 }}>
        <input
          className="input"
          aria-label="Otro modelo"
          placeholder="Otro modelo (p. ej. gemini-3-flash)"
          spellCheck={false}
          value={newModel}
          style={{ width: 280 }}
          onChange={(e) => setNewModel(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') add();
          }}
        />
        <button type="button" className="btn" disabled={newModel.trim() === ''} onClick={add}>
          Agregar
        </button>
      </div>
    </div>
  );
}
