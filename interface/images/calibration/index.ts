export * from './calibrationModel';
export { CalibrationDialog, type CalibrationDialogProps } from './CalibrationDialog';
export { CalibrationBadge, CalibrationButton, type CalibrationOpenerProps } from './CalibrationBadge';
export { useCalibrationActions } from './useCalibrationActions';
