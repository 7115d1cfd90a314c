export * from './answer';
export * from './tiling';
export * from './merge';
