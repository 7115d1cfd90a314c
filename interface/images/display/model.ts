// The display adjustments' pure part: no React, no store, no native call.
export * from './colorMaps';
export * from './displayModel';
export * from './transform';
export * from './stats';
export * from './filter';
export * from './popoverModel';
