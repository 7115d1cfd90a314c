// The counting chamber: grid arithmetic, the audited setter, the editor's overlay, panel
// and hook, and the results section.
export * from './grid';
export { CLICK_SLOP_PX, MIN_SIDE_PX, moveBox, resizeBox, type Corner } from './gesture';
export { removedGridEditorText, removedGridText, removeGridWithUndo, setGrid, type SetGridAnswer } from './gridActions';
export { chamberFooter, chamberRows, type ChamberRow, type ChamberStats } from './chamberRows';
export { HemocytometerOverlay, OVERLAY_TITLE, type HemocytometerOverlayProps } from './HemocytometerOverlay';
export { HemocytometerPanel, parseDilution, type HemocytometerPanelProps } from './HemocytometerPanel';
export { HemocytometerSection, hasChamberResults, type HemocytometerSectionProps } from './HemocytometerSection';
export { useHemocytometer, type HemocytometerTool, type UseHemocytometerArgs } from './useHemocytometer';
