// Physical scale of an image: the one rule of the image workspace, shared by the group
// statistics and every results view.

export { type Calibration, densityPerMm2, effectivePixelSizeUm, imageAreaMm2 } from '../../images/measure';
