import '../../app/storeForTests.testkit';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Analysis, AnalysisImage, Label, ReferenceMark } from '../../projects/types';
import { useAppStore } from '../../ground/store';
import { testProject } from '../../projects/testProject.testkit';
import { openReferenceQueue } from './queue';
import { ReferencePanel } from './ReferencePanel';
import { useReferenceMarks } from './useReferenceMarks';

const LABELS: Label[] = [
  { id: 'l_viva', name: 'Viva', color: '#22d3ee', description: '' },
  { id: 'l_muerta', name: 'Muerta', color: '#e879f9', description: '' },
];
const mark = (id: string, labelId = 'l_viva', x = 0.1): ReferenceMark => ({ id, shape: 'ellipse', x, y: 0.1, w: 0.05, h: 0.05, labelId });

function Host({ imageId, selected = null, navigate = () => {} }: { imageId: string; selected?: string | null; navigate?: (id: string) => void }) {
  const analysis = useAppStore((s) => s.project!.analyses[0]);
  const image = analysis.images.find((i) => i.id === imageId)!;
  const editing = useReferenceMarks(analysis, image, LABELS);
  return (
    <ReferencePanel
      analysis={analysis}
      image={image}
      labels={LABELS}
      editing={editing}
      selectedMarkId={selected}
      onSelect={() => {}}
      activeLabel="l_viva"
      onActiveLabel={() => {}}
      onNavigate={navigate}
      onExit={() => {}}
    />
  );
}

function setProject(images: AnalysisImage[]) {
  const analysis: Analysis = { id: 'a_panel', name: 'A', createdAt: 0, status: 'done', images };
  useAppStore.setState({ project: testProject({ analyses: [analysis], labels: LABELS }), saveNow: async () => {} });
}
const image = () => useAppStore.getState().project!.analyses[0].images[0];

beforeEach(() => sessionStorage.clear());
afterEach(cleanup);

describe('reference panel', () => {
  it('relabels the selected mark from a label button, marks complete and shows the image figures', () => {
    setProject([
      {
        id: 'i1',
        name: 'a.png',
        width: 100,
        height: 100,
        status: 'done',
        reference: { marks: [mark('r1'), mark('r2', 'l_viva', 0.5)], complete: false },
        detections: [{ id: 'd1', shape: 'ellipse', x: 0.1, y: 0.1, w: 0.05, h: 0.05, labelId: 'l_viva', source: 'ai' }],
      },
    ]);
    render(<Host imageId="i1" selected="r2" />);
    fireEvent.click(screen.getByTitle('Cambiar la marca seleccionada a «Muerta»'));
    expect(image().reference!.marks[1].labelId).toBe('l_muerta');
    act(() => {
      fireEvent.click(screen.getByRole('checkbox', { name: /Marqué todas las células de esta imagen/ }));
    });
    expect(image().reference!.complete).toBe(true);
    expect(screen.getByText('Encontró').previousSibling!.textContent).toBe('1');
    expect(screen.getByText('Se le pasaron').previousSibling!.textContent).toBe('1');
    expect(screen.getByText('Inventó').previousSibling!.textContent).toBe('0');
    expect(screen.getByText(/IA: 1 · Manual: 2 · etiqueta coincide en 100 % de las encontradas/)).toBeTruthy();
  });

  it('warns about a complete reference without marks and lists none', () => {
    setProject([{ id: 'i1', name: 'a.png', width: 100, height: 100, status: 'done', detections: [], reference: { marks: [], complete: true } }]);
    render(<Host imageId="i1" />);
    expect(screen.getByText('Todavía no marcaste células en esta imagen.')).toBeTruthy();
    expect(screen.getByText(/Sin marcas: si la imagen no tiene células está bien/)).toBeTruthy();
  });

  it('walks the validation queue to the next image still to count', () => {
    const photo = (id: string, complete: boolean): AnalysisImage => ({
      id,
      name: `${id}.png`,
      width: 100,
      height: 100,
      status: 'done',
      detections: [],
      reference: { marks: [], complete },
    });
    setProject([photo('i1', false), photo('i2', true), photo('i3', false)]);
    openReferenceQueue({ analysisId: 'a_panel', imageIds: ['i1', 'i2', 'i3'] });
    const visited: string[] = [];
    render(<Host imageId="i1" navigate={(id) => visited.push(id)} />);
    expect(screen.getByText('Validación: imagen 1 de 3')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Siguiente' }));
    expect(visited).toEqual(['i3']);
  });
});
