export * from './model';
export { DisplayFilterDefs } from './DisplayFilterDefs';
export { useDisplayFilter, type DisplayFilter } from './useDisplayFilter';
export { DisplayAdjustButton, type DisplayAdjustButtonProps } from './DisplayAdjustButton';
export { DisplayAdjustPopover, type DisplayAdjustPopoverProps } from './DisplayAdjustPopover';
export { usePixelStats, pixelStatsFromUrl } from './usePixelStats';
