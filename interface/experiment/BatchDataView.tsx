// The batch's "Datos" view: a spreadsheet-like grid of each image's experimental data,
// edited by typing, pasting, filling down, assigning, extracting from names or importing.

import { useEffect, useMemo, useRef, useState, type ClipboardEvent, type KeyboardEvent, type MouseEvent } from 'react';
import { liveDetections } from '../analysis/records';
import { ImageThumb } from '../images/ImageThumb';
import type { Analysis } from '../projects/types';
import { compareNatural, distinctMetaValues, findReplicateField, metaValue, projectMetaFields } from '../results/stats/meta';
import { formatInt, pluralize } from '../ground/format';
import { DELETE_KEY_LABEL, IS_MAC, MOD_KEY_LABEL } from '../ground/keys';
import { ConfirmDialog } from '../ground/kit/ConfirmDialog';
import { DropdownMenu } from '../ground/kit/DropdownMenu';
import { Icon } from '../ground/kit/Icon';
import { ImageStatusBadge } from '../images/ImageStatusBadge';
import { useAppStore } from '../ground/store';
import { AssignValueDialog, assignedText } from './AssignValueDialog';
import { ExtractFromNameDialog } from './ExtractFromNameDialog';
import { FieldNameDialog } from './FieldNameDialog';
import { addField, moveField, removeField, renameField } from './fields';
import { gridKeyAction } from './gridKeys';
import { NO_SELECTION, clampCursor, fillDown, pasteEdits, select, selectedInOrder, type Cursor, type Selection } from './gridModel';
import { ImportMetaDialog } from './ImportMetaDialog';
import { MetaCellEditor, type EditorMove } from './MetaCellEditor';
import { applyMetaEdits, applyMetaEditsWithUndo } from './metaEdits';
import './experiment.css';

export interface BatchDataViewProps {
  analysis: Analysis;
  onOpenImage: (imageId: string) => void;
}

type Dialog = 'assign' | 'extract' | 'import' | 'newField' | null;

export const LOCKED_BANNER = 'Análisis bloqueado: los datos se pueden ver y copiar, pero no editar.';
export const GRID_HINT =
  `Flechas mueven · Enter o escribir edita · Tab pasa a la derecha · ${DELETE_KEY_LABEL} borra · ${MOD_KEY_LABEL} D rellena hacia abajo · ` +
  `${MOD_KEY_LABEL} V pega un bloque de Excel · Shift/${MOD_KEY_LABEL}+clic selecciona varias`;

const toggleKey = (e: { metaKey: boolean; ctrlKey: boolean }) => (IS_MAC ? e.metaKey : e.ctrlKey);
const opens = (status: string) => status === 'done' || status === 'error';

export function BatchDataView({ analysis, onOpenImage }: BatchDataViewProps) {
  const project = useAppStore((s) => s.project)!;
  const fields = projectMetaFields(project);
  const rows = useMemo(() => [...analysis.images].sort((a, b) => compareNatural(a.name, b.name)), [analysis.images]);
  const rowIds = useMemo(() => rows.map((r) => r.id), [rows]);
  const replicate = findReplicateField(fields);
  const locked = !!analysis.locked;
  const get = useAppStore.getState;

  const [sel, setSel] = useState<Selection>(NO_SELECTION);
  const [rawCursor, setCursor] = useState<Cursor>({ row: 0, col: 0 });
  const [editor, setEditor] = useState<{ text: string } | null>(null);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);
  const gridRef = useRef<HTMLTableElement>(null);
  const cursor = clampCursor(rawCursor, rows.length, fields.length);
  const selected = useMemo(() => selectedInOrder(rowIds, sel.ids), [rowIds, sel.ids]);
  const withData = useMemo(() => rows.filter((r) => fields.some((f) => metaValue(r, f) !== '')).length, [rows, fields]);
  const field = fields[cursor.col];
  const suggestions = useMemo(() => (editor && field !== undefined ? distinctMetaValues(rows, field) : []), [editor, rows, field]);

  // WebKit offers paste on an element that is not editable only when its "beforepaste" is cancelled.
  useEffect(() => {
    const el = gridRef.current;
    if (!el) return;
    const allow = (e: Event) => e.preventDefault();
    el.addEventListener('beforepaste', allow);
    return () => el.removeEventListener('beforepaste', allow);
  }, []);

  const focusGrid = () => gridRef.current?.focus({ preventScroll: true });
  const moveBy = (dr: number, dc: number) => setCursor(clampCursor({ row: cursor.row + dr, col: cursor.col + dc }, rows.length, fields.length));
  const targets = selected.length > 0 ? selected : rowIds;

  const closeEditor = (text: string | null, move: EditorMove) => {
    const image = rows[cursor.row];
    if (text !== null && image && field !== undefined) applyMetaEdits(get, analysis.id, [{ imageId: image.id, field, value: text }]);
    setEditor(null);
    if (move === 'down') moveBy(1, 0);
    else if (move === 'up') moveBy(-1, 0);
    else if (move === 'right') moveBy(0, 1);
    else if (move === 'left') moveBy(0, -1);
    if (move !== 'none') focusGrid();
  };

  const clearColumn = () => {
    if (field === undefined) return;
    if (selected.length > 1) {
      applyMetaEditsWithUndo(
        get,
        analysis.id,
        selected.map((imageId) => ({ imageId, field, value: '' })),
        (n) => `Se borró «${field}» en ${pluralize(n, 'imagen', 'imágenes')}`,
      );
    } else if (rows[cursor.row]) applyMetaEdits(get, analysis.id, [{ imageId: rows[cursor.row].id, field, value: '' }]);
  };

  const doFillDown = () => {
    const fill = fillDown(rows, fields, cursor, selected);
    if (!fill) return;
    if (fill.kind === 'many') applyMetaEditsWithUndo(get, analysis.id, fill.edits, (n) => assignedText(fill.field, fill.value, n));
    else {
      applyMetaEdits(get, analysis.id, fill.edits);
      moveBy(1, 0);
    }
  };

  const startEditing = (text: string) => {
    if (!locked && rows[cursor.row] && field !== undefined) setEditor({ text });
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTableElement>) => {
    if (editor || e.target !== e.currentTarget) return;
    const a = gridKeyAction(e, toggleKey(e));
    if (!a) return;
    e.preventDefault();
    if (a.kind === 'selectAll') setSel({ ids: new Set(rowIds), anchor: sel.anchor });
    else if (a.kind === 'fillDown') {
      if (!locked) doFillDown();
    } else if (a.kind === 'row') {
      const row = Math.max(0, Math.min(rows.length - 1, cursor.row + a.by));
      if (a.extend) {
        const anchored = sel.anchor === null ? { ...sel, anchor: cursor.row } : sel;
        setSel(select(anchored, rowIds, row, { shift: true, toggle: false }));
      }
      setCursor({ ...cursor, row });
    } else if (a.kind === 'column') moveBy(0, a.by);
    else if (a.kind === 'edit') {
      if (rows[cursor.row] && field !== undefined) startEditing(metaValue(rows[cursor.row], field));
    } else if (a.kind === 'clear') {
      if (!locked) clearColumn();
    } else if (a.kind === 'unselect') setSel({ ids: new Set(), anchor: sel.anchor });
    else if (a.kind === 'type') startEditing(a.text);
  };

  const onPaste = (e: ClipboardEvent<HTMLTableElement>) => {
    if (editor || locked) return;
    e.preventDefault();
    const text = e.clipboardData.getData('text/plain');
    const edits = pasteEdits(text, rowIds, fields, cursor, selected);
    if (edits.length === 0) return;
    applyMetaEditsWithUndo(get, analysis.id, edits, (n) => `Se pegaron datos en ${pluralize(n, 'imagen', 'imágenes')}`);
  };

  const pressImage = (e: MouseEvent, row: number) => {
    setSel(select(sel, rowIds, row, { shift: e.shiftKey, toggle: toggleKey(e) }));
    setCursor({ ...cursor, row });
    focusGrid();
  };

  const pressCell = (e: MouseEvent, row: number, col: number) => {
    if (editor && row === cursor.row && col === cursor.col) return;
    // The open editor commits through its blur when focus moves to the grid.
    e.preventDefault();
    if (editor) (document.activeElement as HTMLElement | null)?.blur();
    if (e.shiftKey || toggleKey(e)) setSel(select(sel, rowIds, row, { shift: e.shiftKey, toggle: toggleKey(e) }));
    setCursor({ row, col });
    focusGrid();
  };

  const allSelected = rows.length > 0 && selected.length === rows.length;
  return (
    <div className="md-view">
      {locked ? (
        <div className="banner info">
          <Icon name="lock" size={14} /> {LOCKED_BANNER}
        </div>
      ) : (
        <div className="md-tools">
          <span className="muted" style={{ fontSize: 12 }} data-data-count>
            {selected.length > 0
              ? `${formatInt(selected.length)} ${selected.length === 1 ? 'seleccionada' : 'seleccionadas'} de ${formatInt(rows.length)}`
              : `${formatInt(withData)} de ${formatInt(rows.length)} con datos`}
          </span>
          <div style={{ marginLeft: 'auto', display: 'flex', gap: 6 }}>
            <button
              type="button"
              className="btn btn-sm"
              title="Asignar un valor a las imágenes seleccionadas (o a todas)"
              onClick={() => setDialog('assign')}
            >
              Asignar valor
            </button>
            <button
              type="button"
              className="btn btn-sm"
              title="Completar los datos a partir del nombre de cada archivo"
              onClick={() => setDialog('extract')}
            >
              Extraer del nombre
            </button>
            <button
              type="button"
              className="btn btn-sm"
              title="Importar una planilla CSV o TSV con una columna de nombre de archivo"
              onClick={() => setDialog('import')}
            >
              <Icon name="upload" size={13} /> Importar CSV
            </button>
            <button type="button" className="btn btn-ghost btn-sm" onClick={() => setDialog('newField')}>
              <Icon name="plus" size={13} /> Campo
            </button>
          </div>
        </div>
      )}
      <div className="md-scroll scroll">
        <table
          ref={gridRef}
          className="table md-grid"
          role="grid"
          aria-label="Datos por imagen"
          aria-readonly={locked}
          tabIndex={0}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
        >
          <thead>
            <tr>
              <th className="md-check">
                <input
                  type="checkbox"
                  aria-label="Seleccionar todas"
                  checked={allSelected}
                  onChange={() => setSel({ ids: allSelected ? new Set() : new Set(rowIds), anchor: sel.anchor })}
                />
              </th>
              <th>Imagen</th>
              <th>Pocillo</th>
              {fields.map((f, i) => (
                <th key={f} className="md-field-head" data-field={f}>
                  <span>{f}</span>
                  {f === replicate && (
                    <span className="md-replicate" title="Se usa como réplica (unidad experimental) en la estadística por grupo">
                      réplica
                    </span>
                  )}
                  {!locked && (
                    <DropdownMenu
                      items={[
                        { label: 'Renombrar', icon: 'edit', onSelect: () => setRenaming(f) },
                        { label: 'Mover a la izquierda', icon: 'chevronLeft', disabled: i === 0, onSelect: () => fieldMoved(f, -1) },
                        { label: 'Mover a la derecha', icon: 'chevronRight', disabled: i === fields.length - 1, onSelect: () => fieldMoved(f, 1) },
                        'sep',
                        { label: 'Eliminar campo', icon: 'trash', danger: true, onSelect: () => setDeleting(f) },
                      ]}
                      trigger={(toggle) => (
                        <button
                          type="button"
                          className="btn btn-ghost btn-icon btn-sm md-field-menu"
                          aria-label={`Opciones de ${f}`}
                          onClick={toggle}
                        >
                          <Icon name="chevronDown" size={12} />
                        </button>
                      )}
                    />
                  )}
                </th>
              ))}
              <th>Estado</th>
              <th className="r">Células</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((image, r) => (
              <tr key={image.id} className={sel.ids.has(image.id) ? 'md-selected' : undefined} data-row={image.name}>
                <td className="md-check">
                  <input
                    type="checkbox"
                    aria-label={`Seleccionar ${image.name}`}
                    checked={sel.ids.has(image.id)}
                    onChange={() => setSel(select(sel, rowIds, r, { shift: false, toggle: true }))}
                  />
                </td>
                <td
                  className="md-image"
                  title={opens(image.status) ? 'Doble clic: abrir la imagen' : undefined}
                  onMouseDown={(e) => pressImage(e, r)}
                  onDoubleClick={() => opens(image.status) && onOpenImage(image.id)}
                >
                  <ImageThumb projectId={project.id} imageId={image.id} size={24} />
                  <span className="ellipsis">{image.name}</span>
                </td>
                <td className="faint">{image.well || '–'}</td>
                {fields.map((f, c) => {
                  const at = r === cursor.row && c === cursor.col;
                  const value = metaValue(image, f);
                  return (
                    <td
                      key={f}
                      className={`md-cell${at ? ' md-cursor' : ''}`}
                      data-cell={`${r}:${c}`}
                      onMouseDown={(e) => pressCell(e, r, c)}
                      onDoubleClick={() => !locked && setEditor({ text: value })}
                    >
                      {at && editor ? (
                        <MetaCellEditor initial={editor.text} suggestions={suggestions} onDone={closeEditor} />
                      ) : value ? (
                        value
                      ) : at && !locked ? (
                        <span className="faint">Escribí…</span>
                      ) : null}
                    </td>
                  );
                })}
                <td>
                  <ImageStatusBadge status={image.status} compact title={image.error} />
                </td>
                <td className="r num">{image.status === 'done' ? formatInt(liveDetections(image).length) : '–'}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <div className="faint" style={{ fontSize: 11.5 }}>
        {GRID_HINT}
      </div>
      {dialog === 'assign' && (
        <AssignValueDialog analysisId={analysis.id} images={rows} fields={fields} targets={targets} onClose={() => setDialog(null)} />
      )}
      {dialog === 'extract' && (
        <ExtractFromNameDialog
          analysisId={analysis.id}
          fields={fields}
          targets={targets.map((id) => rows.find((r) => r.id === id)!)}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog === 'import' && <ImportMetaDialog analysisId={analysis.id} images={rows} fields={fields} onClose={() => setDialog(null)} />}
      {dialog === 'newField' && <FieldNameDialog onSave={(name) => addField(get, name)} onClose={() => setDialog(null)} />}
      {renaming !== null && (
        <FieldNameDialog current={renaming} onSave={(name) => renameField(get, renaming, name)} onClose={() => setRenaming(null)} />
      )}
      {deleting !== null && (
        <ConfirmDialog
          title={`Eliminar el campo «${deleting}»`}
          body="Se borra la columna y sus valores en todos los análisis abiertos del proyecto. Los análisis bloqueados conservan sus datos."
          confirmLabel="Eliminar"
          danger
          onConfirm={() => removeField(get, deleting)}
          onClose={() => setDeleting(null)}
        />
      )}
    </div>
  );

  function fieldMoved(f: string, by: -1 | 1) {
    moveField(get, f, by);
    if (fields[cursor.col] === f) setCursor({ ...cursor, col: cursor.col + by });
  }
}
