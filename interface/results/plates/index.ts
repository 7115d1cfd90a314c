// Multiwell plates: wells and their names, the audited well changes, the heat map, the
// batch's plate view and the results section.
export * from './wells';
export { assignWell, setPlateFormat } from './plateActions';
export { PlateHeatmap, mixColor, wellHoverLines, type PlateHeatmapProps } from './PlateHeatmap';
export { PlateMetricMenu, type PlateMetricMenuProps } from './PlateMetricMenu';
export { INVALID_WELL, PlateView, notInPlate, readWellInput, type PlateViewProps } from './PlateView';
export { PlateSection, type PlateSectionProps } from './PlateSection';
