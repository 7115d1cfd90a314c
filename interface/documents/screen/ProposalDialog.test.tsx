import '../../app/storeForTests.testkit';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Project } from '../../projects/types';
import { useAppStore } from '../../ground/store';
import { testProject } from '../../projects/testProject.testkit';
import * as reading from '../reading';
import { ProposalDialog } from './ProposalDialog';

vi.mock('../reading', async (original) => ({ ...(await original<typeof reading>()), proposePrompt: vi.fn() }));

const initial = useAppStore.getState();
const project = () => useAppStore.getState().project!;
const proposal = {
  about: 'Células HeLa con azul tripán [Smith 2020, p. 1]',
  rules: '- Ignorar bordes [Smith 2020, p. 3]',
  labels: [{ name: 'viva', description: 'Citoplasma claro [Smith 2020, p. 2]' }],
  newLabels: [{ name: 'Mitosis', description: 'Dos núcleos [Smith 2020, p. 2]' }],
  usage: { calls: 1, inputTokens: 1000, outputTokens: 100 },
  provider: 'gemini' as const,
  model: 'gemini-3.8-flash',
};

function open(about: string, rules: string) {
  useAppStore.setState({
    project: testProject({ labels: [{ id: 'l_v', name: 'Viva', color: '#22d3ee', description: 'vieja' }], prompt: { about, rules, versions: [] } }),
    updateProject: (fn: (p: Project) => Project) => useAppStore.setState({ project: fn(project()) }),
  });
  const done = vi.fn();
  render(<ProposalDialog selected={[]} onClose={() => undefined} onDone={done} />);
  return done;
}

beforeEach(() => {
  vi.mocked(reading.proposePrompt).mockReset().mockResolvedValue(proposal);
});
afterEach(() => {
  cleanup();
  useAppStore.setState(initial, true);
});

describe('ProposalDialog', () => {
  it('saves one backup version before the first applied text, applies labels without one, and creates a new label once', async () => {
    const done = open('Texto viejo', '');
    const applyButtons = await screen.findAllByRole('button', { name: 'Aplicar' });
    expect(applyButtons).toHaveLength(3);
    applyButtons.forEach((b) => fireEvent.click(b));
    expect(project().prompt.about).toBe(proposal.about);
    expect(project().prompt.rules).toBe(proposal.rules);
    expect(project().labels[0].description).toBe('Citoplasma claro [Smith 2020, p. 2]');
    expect(project().prompt.versions.map((v) => [v.about, v.rules])).toEqual([['Texto viejo', '']]);
    expect(useAppStore.getState().toasts.filter((t) => t.text.startsWith('Se guardó la versión «Antes de bibliografía '))).toHaveLength(1);
    expect(screen.getAllByRole('button', { name: 'Aplicado' })).toHaveLength(3);

    fireEvent.click(screen.getByRole('button', { name: /Crear etiqueta/ }));
    expect(project().labels.map((l) => l.name)).toEqual(['Viva', 'Mitosis']);
    expect((screen.getByRole('button', { name: /Creada/ }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Listo' }));
    expect(done).toHaveBeenCalledTimes(1);
  });

  it('saves no version when both prompt texts are empty, and words an unexplained failure for documents', async () => {
    open('', '  ');
    fireEvent.click((await screen.findAllByRole('button', { name: 'Aplicar' }))[0]);
    expect(project().prompt.versions).toEqual([]);
    expect(useAppStore.getState().toasts.some((t) => t.text.startsWith('Se guardó la versión'))).toBe(false);

    vi.mocked(reading.proposePrompt).mockRejectedValue(new Error('se cortó'));
    fireEvent.click(screen.getByRole('button', { name: 'Generar otra' }));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe('No se pudo leer el documento. se cortó');
  });
});
