import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Analysis, AnalysisImage, Label } from '../../projects/types';
import { summarizeAnalysis } from '../summary/summary';
import { SummaryCards } from './SummaryCards';

const LABELS: Label[] = [{ id: 'l_viva', name: 'Viva', color: '#22d3ee', description: '' }];
const photo = (id: string, over: Partial<AnalysisImage> = {}): AnalysisImage => ({
  id,
  name: `${id}.png`,
  width: 10,
  height: 10,
  status: 'done',
  detections: [{ id: `d_${id}`, shape: 'ellipse', x: 0.1, y: 0.1, w: 0.1, h: 0.1, labelId: 'l_viva', source: 'ai' }],
  ...over,
});
const ISSUE = 'La respuesta trajo 11 detecciones con una etiqueta desconocida: no se cuentan.';

afterEach(cleanup);

describe('summary cards', () => {
  it.each([
    { name: 'clean images', images: [photo('a'), photo('b')], detail: 'Sin errores' },
    { name: 'an image counted short', images: [photo('a'), photo('b', { issues: [ISSUE] })], detail: '1 con aviso' },
    {
      name: 'a failed image and a short one',
      images: [photo('a', { issues: [ISSUE] }), photo('b', { status: 'error', detections: [] })],
      detail: '1 con error · 1 con aviso',
    },
  ])('"Imágenes analizadas" says $detail for $name', ({ images, detail }) => {
    const analysis: Analysis = { id: 'a_1', name: 'Lote', createdAt: 0, status: 'done', images };
    render(<SummaryCards summary={summarizeAnalysis(analysis, LABELS)} />);
    const card = screen.getByText('Imágenes analizadas').parentElement!.parentElement!;
    expect(card.textContent).toContain(detail);
    expect(card.textContent!.includes('Sin errores')).toBe(detail === 'Sin errores');
  });
});
