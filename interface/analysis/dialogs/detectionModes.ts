// The choices of the detection-mode and tiling panels, with their texts.

import type { DetectionMode, TilingSettings } from '../../projects/types';

export const DETECTION_MODE_OPTIONS: readonly { mode: DetectionMode; label: string; detail: string }[] = [
  { mode: 'cloud', label: 'IA en la nube', detail: 'La IA ubica y clasifica cada célula.' },
  {
    mode: 'hybrid',
    label: 'Híbrido',
    detail: 'Cellpose ubica las células en este equipo y la IA solo las clasifica. Más preciso para ubicar y más barato.',
  },
  { mode: 'local', label: 'Local', detail: 'Solo Cellpose: cuenta sin clasificar, sin costo y sin enviar imágenes.' },
];

export const TILING_MODE_OPTIONS: readonly { mode: TilingSettings['mode']; label: string; tooltip: string }[] = [
  { mode: 'auto', label: 'Automático', tooltip: 'Corta solo las imágenes que superan 1,5 × el tamaño del mosaico' },
  { mode: 'off', label: 'Desactivado', tooltip: 'Manda cada imagen completa, reducida a 1536 px' },
  { mode: 'fixed', label: 'Siempre', tooltip: 'Corta toda imagen más grande que el mosaico' },
];
