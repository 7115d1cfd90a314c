export * from './calibration';
export * from './format';
export * from './morphometry';
