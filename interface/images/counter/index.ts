export * from './quickCountModel';
export { CountHud, type CountHudProps } from './CountHud';
export { QuickCountHud, type QuickCountHudProps } from './QuickCountHud';
export { QuickCountSetup, type QuickCountSetupProps } from './QuickCountSetup';
export { useQuickCount, type QuickCount, type QuickCountHost, type QuickCountMarks } from './useQuickCount';
export { trainingMarkSides, useCanvasCounter, type CanvasCounterHost, type CounterScreen } from './useCanvasCounter';
