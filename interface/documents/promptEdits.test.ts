import '../app/storeForTests.testkit';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ExtractedItem, Project, ProjectDocument } from '../projects/types';
import { useAppStore } from '../ground/store';
import { testProject } from '../projects/testProject.testkit';
import { addLabelFromDocument, applyItemToPrompt, createLabel, documentsAppliedToPrompt, savePromptBackup, setPromptField } from './promptEdits';

const initial = useAppStore.getState();
const item = (id: string, text: string, page: number): ExtractedItem => ({ id, kind: 'rule', title: id, text, evidence: [{ page }] });
const A = item('it_a', 'Ignorar células cortadas', 2);
const B = item('it_b', 'Contar núcleos azules como muertas', 5);
const doc: ProjectDocument = {
  id: 'doc_1',
  name: 'p.pdf',
  sizeBytes: 1,
  addedAt: 0,
  status: 'done',
  extraction: {
    authors: ['Smith J'],
    year: 2020,
    items: [A, B],
    provider: 'gemini',
    model: 'm',
    at: 0,
    usage: { calls: 1, inputTokens: 1, outputTokens: 1 },
  },
};
const project = () => useAppStore.getState().project!;
const marks = () => project().documents![0].extraction!.items.map((i) => i.appliedTo ?? []);

beforeEach(() => {
  useAppStore.setState({
    project: testProject({
      labels: [{ id: 'l_viva', name: 'Viva', color: '#fff', description: 'vieja' }],
      prompt: {
        about: '',
        rules: 'Regla propia\n\n  ',
        versions: [{ id: 'v_1', name: 'v1', createdAt: 0, about: '', rules: 'Regla propia\n\n  ' }],
        baseVersionId: 'v_1',
      },
      documents: [doc],
    }),
    updateProject: (fn: (p: Project) => Project) => useAppStore.setState({ project: fn(project()) }),
  });
});
afterEach(() => useAppStore.setState(initial, true));

describe('adding facts to the prompt', () => {
  it('puts the line right after the text and an untouched undo restores the exact text', () => {
    const undo = applyItemToPrompt(doc, A, 'rules');
    expect(project().prompt.rules).toBe('Regla propia\n- Ignorar células cortadas [Smith 2020, p. 2]');
    expect(project().prompt.baseVersionId).toBeUndefined();
    expect(marks()).toEqual([['rules'], []]);
    undo();
    expect(project().prompt.rules).toBe('Regla propia\n\n  ');
    expect(marks()).toEqual([[], []]);
  });

  it.each([
    { name: 'first added, first undone', order: [0, 1] },
    { name: 'last added, first undone', order: [1, 0] },
  ])('undoes two additions in either order without touching the other or typed text: $name', ({ order }) => {
    const undos = [applyItemToPrompt(doc, A, 'rules'), applyItemToPrompt(doc, B, 'rules')];
    useAppStore.getState().updateProject((p) => setPromptField(p, 'rules', `${p.prompt.rules}\nescrito a mano`));
    const lineA = '- Ignorar células cortadas [Smith 2020, p. 2]';
    const lineB = '- Contar núcleos azules como muertas [Smith 2020, p. 5]';
    undos[order[0]]();
    expect(project().prompt.rules).toBe(['Regla propia', order[0] === 0 ? lineB : lineA, 'escrito a mano'].join('\n'));
    expect(marks()).toEqual(order[0] === 0 ? [[], ['rules']] : [['rules'], []]);
    undos[order[1]]();
    expect(project().prompt.rules).toBe('Regla propia\nescrito a mano');
    expect(marks()).toEqual([[], []]);
    // Undoing again finds nothing of its own and changes nothing.
    const before = project();
    undos[order[1]]();
    expect(project()).toBe(before);
    expect(documentsAppliedToPrompt(project())).toEqual([]);
  });

  it('replaces and restores a label description, and keeps a created label once it has examples', () => {
    const label = { ...A, kind: 'label' as const, labelName: 'viva' };
    const undoDescription = addLabelFromDocument(doc, label, 'viva');
    expect(project().labels[0].description).toBe('Ignorar células cortadas [Smith 2020, p. 2]');
    expect(marks()[0]).toEqual(['label:l_viva']);
    expect(documentsAppliedToPrompt(project()).map((d) => d.id)).toEqual(['doc_1']);
    undoDescription();
    expect(project().labels[0].description).toBe('vieja');
    expect(marks()[0]).toEqual([]);

    const undoCreate = addLabelFromDocument(doc, B, 'Mitosis');
    const created = project().labels[1];
    expect([created.name, created.color]).toEqual(['Mitosis', '#e879f9']);
    useAppStore.getState().updateProject((p) => ({
      ...p,
      trainingImages: [
        {
          id: 'img_1',
          name: 'a',
          width: 1,
          height: 1,
          addedAt: 0,
          marks: [{ id: 'm_1', shape: 'rect', x: 0, y: 0, w: 1, h: 1, labelId: created.id }],
        },
      ],
    }));
    undoCreate();
    expect(project().labels.map((l) => l.name)).toEqual(['Viva', 'Mitosis']);
    createLabel(' mitosis ', 'otra');
    expect(project().labels).toHaveLength(2);
  });

  it('backs up the prompt once there is something to keep', () => {
    useAppStore.getState().updateProject((p) => ({ ...p, prompt: { ...p.prompt, rules: '  ' } }));
    expect(savePromptBackup()).toBeNull();
    useAppStore.getState().updateProject((p) => ({ ...p, prompt: { ...p.prompt, about: 'HeLa' } }));
    const name = savePromptBackup(new Date(2026, 2, 5).getTime());
    expect(name).toBe('Antes de bibliografía 05 de mar de 2026');
    expect(project().prompt.versions.at(-1)).toMatchObject({ name, about: 'HeLa', rules: '  ' });
  });
});
