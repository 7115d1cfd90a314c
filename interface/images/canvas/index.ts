export { ImageCanvas, type ImageCanvasProps, type OverlayContext } from './ImageCanvas';
export { LabelPopover, type LabelPopoverProps } from './LabelPopover';
export { LineTool, type LineToolProps } from './LineTool';
export type { CanvasShape } from './paintShapes';
export type { CanvasTool } from './pointer';
export {
  frac,
  fracBox,
  screen,
  MIN_DRAW_PX,
  MIN_SCALE,
  MAX_SCALE,
  type FracBox,
  type FracPoint,
  type ImgPoint,
  type PlainBox,
  type ScreenPoint,
  type ScreenRect,
  type Size,
  type View,
} from './geometry';
export { lineLengthPx, lineTo, type MeasureLine } from './measureLine';
export { LABEL_POPOVER_SIZE, placeBesideShape } from './placement';
export { scaleBarFor } from './scaleBar';
export {
  copiedMarksMessage,
  copyMarks,
  markClipboard,
  pastedMarksMessage,
  resolveClipboardMarks,
  type ClipboardMark,
  type ResolvedClipboardMark,
} from './clipboard';
