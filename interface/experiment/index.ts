// Experimental data of images: the fields, their values, and every way of editing them.
export { stripExtension } from '../results/plates/wells';
export { detectSeparator, parseDelimited, type Separator } from './delimited';
export { defaultPattern, fieldsFromName, patternFields, sameField } from './nameFields';
export {
  EMPTY_AUDIT_VALUE,
  NO_CHANGE_TEXT,
  UNDO_REFUSED,
  applyMetaEdits,
  applyMetaEditsWithUndo,
  keptMetaEdits,
  metaAuditText,
  withMetaValue,
  type MetaEdit,
} from './metaEdits';
export { addField, appendFields, fieldTaken, moveField, removeField, renameField, renameRefusal } from './fields';
export { NO_DATA_ROWS, importEdits, importText, matchImage, planImport, type ImportColumn, type ImportPlan } from './importMeta';
export { NO_SELECTION, clampCursor, fillDown, pasteEdits, select, selectedInOrder, type Cursor, type Selection } from './gridModel';
export { AssignValueDialog, assignedText } from './AssignValueDialog';
export { ExtractFromNameDialog, extractEdits } from './ExtractFromNameDialog';
export { FieldNameDialog } from './FieldNameDialog';
export { ImportMetaDialog, runImport } from './ImportMetaDialog';
export { MetaCellEditor } from './MetaCellEditor';
export { BatchDataView, GRID_HINT, LOCKED_BANNER, type BatchDataViewProps } from './BatchDataView';
