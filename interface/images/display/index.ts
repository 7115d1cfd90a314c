export * from './colorMaps';
export * from './displayModel';
export * from './transform';
export * from './stats';
export * from './filter';
