import '../../app/storeForTests.testkit';
import { describe, expect, it } from 'vitest';
import { analysisSnapshot, promptSections } from '../../detection';
import type { Project } from '../../projects/types';
import { TruncatedResponseError } from '../../providers/codedError';
import { explainAiError } from '../../providers/explainAiError';
import { testProject } from '../../projects/testProject.testkit';
import { cells, coded, LABELS, rig } from '../runner/testRig.testkit';
import {
  firstTestImage,
  hasUnsavedDraft,
  optionText,
  setPromptField,
  shortTag,
  testImageGroups,
  versionsNewestFirst,
  withRestoredVersion,
  withSavedVersion,
} from './promptModel';
import { runPromptTest } from './runPromptTest';

const SETTINGS = { localModel: { python: 'python3', model: 'cyto3', diameter: 0, useGpu: false }, prices: {} };

describe('prompt versions', () => {
  it('save, edit, restore: the base version follows, and the next run sends the restored texts under its name', () => {
    let p = testProject({ labels: LABELS });
    p = setPromptField(p, 'about', 'Linfocitos en sangre periférica, tinción de Giemsa.');
    p = setPromptField(p, 'rules', '- Ignorar plaquetas.');
    expect(hasUnsavedDraft(p)).toBe(true);
    p = withSavedVersion(p, '  ', 'v_1', 1000).project;
    expect(p.prompt.versions[0]).toMatchObject({ id: 'v_1', name: 'v1', about: 'Linfocitos en sangre periférica, tinción de Giemsa.' });
    expect(p.prompt.baseVersionId).toBe('v_1');
    expect(hasUnsavedDraft(p)).toBe(false);

    // One character more leaves the version; typing it back does not return to it.
    p = setPromptField(p, 'rules', '- Ignorar plaquetas.!');
    expect(p.prompt.baseVersionId).toBeUndefined();
    p = setPromptField(p, 'rules', '- Ignorar plaquetas.');
    expect(p.prompt.baseVersionId).toBeUndefined();
    p = setPromptField(p, 'rules', '- Contar también neutrófilos.');
    p = withSavedVersion(p, 'v2 · neutrófilos', 'v_2', 2000).project;
    expect(versionsNewestFirst(p.prompt).map((v) => v.name)).toEqual(['v2 · neutrófilos', 'v1']);

    p = withRestoredVersion(p, 'v_1');
    expect(p.prompt).toMatchObject({ rules: '- Ignorar plaquetas.', baseVersionId: 'v_1' });
    const snapshot = analysisSnapshot(p, SETTINGS, 3000);
    expect(snapshot.promptVersionName).toBe('v1');
    expect(JSON.parse(snapshot.promptSnapshot!)).toEqual({
      about: 'Linfocitos en sangre periférica, tinción de Giemsa.',
      rules: '- Ignorar plaquetas.',
    });
    expect(promptSections(p.prompt.about, p.prompt.rules, p.labels).intro).toBe(
      [
        'Sos un asistente de análisis de imágenes de microscopía para un laboratorio. Tu tarea es detectar, clasificar y contar células.',
        '',
        '## De qué se trata',
        'Linfocitos en sangre periférica, tinción de Giemsa.',
        '',
        '## Lógica y reglas',
        '- Ignorar plaquetas.',
      ].join('\n'),
    );
  });

  it.each([
    { name: 'blank texts', about: ' ', rules: '', base: undefined, draft: false },
    { name: 'text without a version', about: 'x', rules: '', base: undefined, draft: true },
    { name: 'text equal to its base version', about: 'x', rules: '', base: 'v_1', draft: false },
  ])('unsaved draft: $name', ({ about, rules, base, draft }) => {
    const versions = base ? [{ id: base, name: 'v1', createdAt: 0, about, rules }] : [];
    expect(hasUnsavedDraft({ prompt: { about, rules, baseVersionId: base, versions }, labels: LABELS })).toBe(draft);
  });

  it('a label description edited after saving marks the prompt changed; the run is not told it used the version', () => {
    let p = testProject({ labels: LABELS });
    p = setPromptField(p, 'about', 'Linfocitos.');
    p = withSavedVersion(p, 'v1', 'v_1', 1000).project;
    expect(analysisSnapshot(p, SETTINGS, 2000).promptVersionName).toBe('v1');
    const criteria = LABELS.map((l, i) => (i === 0 ? { ...l, description: 'Núcleo redondo, citoplasma escaso.' } : l));
    const edited = { ...p, labels: criteria };
    expect(hasUnsavedDraft(edited)).toBe(true);
    expect(analysisSnapshot(edited, SETTINGS, 3000).promptVersionName).toBe('Sin versión guardada');
    // The same criteria again are the version again: what the AI reads is what counts.
    expect(analysisSnapshot({ ...edited, labels: LABELS }, SETTINGS, 4000).promptVersionName).toBe('v1');
    // A version saved before versions kept criteria is judged by its texts alone.
    const { criteria: _, ...old } = p.prompt.versions[0];
    expect(analysisSnapshot({ ...edited, prompt: { ...p.prompt, versions: [old] } }, SETTINGS, 5000).promptVersionName).toBe('v1');
  });
});

describe('test images', () => {
  const project = testProject({
    trainingImages: [
      { id: 'img_t0', name: 'vacía.png', width: 10, height: 10, marks: [], addedAt: 0 },
      {
        id: 'img_t1',
        name: 'marcada.png',
        width: 10,
        height: 10,
        marks: [{ id: 'm_1', shape: 'rect', x: 0, y: 0, w: 0.1, h: 0.1, labelId: 'l_cel' }],
        addedAt: 0,
      },
    ],
    analyses: [
      {
        id: 'a_1',
        name: 'Lote A',
        createdAt: 0,
        status: 'done',
        images: [{ id: 'img_a', name: 'foto.png', width: 10, height: 10, status: 'done', detections: [] }],
      },
    ],
  });

  it('groups training images and each analysis, and starts with the first marked training image', () => {
    const groups = testImageGroups(project);
    expect(groups.map((g) => [g.name, g.options.map((o) => optionText(o, o.id === 'img_a'))])).toEqual([
      ['Entrenamiento', ['vacía.png · 0 marcas', 'marcada.png · 1 marca']],
      ['Lote A', ['foto.png · probada']],
    ]);
    expect(firstTestImage(project)).toBe('img_t1');
    expect(firstTestImage({ ...project, trainingImages: [] })).toBe('img_a');
  });

  it.each([
    { name: 'Viva', want: 'Viva' },
    { name: 'Catorce letras', want: 'Catorce letras' },
    { name: 'Quince letras!!', want: 'Quince letras…' },
  ])('tag of $name', ({ name, want }) => expect(shortTag(name)).toBe(want));
});

describe('running a prompt test', () => {
  let r: ReturnType<typeof rig>;

  function withTrainingImage(over: Partial<Project> = {}) {
    r = rig({
      prompt: { about: 'Células HeLa.', rules: '- Ignorar restos.', versions: [] },
      trainingImages: [
        {
          id: 'img_t',
          name: 't.png',
          width: 800,
          height: 600,
          marks: [{ id: 'm_1', shape: 'ellipse', x: 0.1, y: 0.1, w: 0.05, h: 0.05, labelId: 'l_cel' }],
          addedAt: 0,
        },
      ],
      analyses: [
        {
          id: 'a_1',
          name: 'Lote',
          createdAt: 0,
          status: 'done',
          images: [{ id: 'img_a', name: 'a.png', width: 800, height: 600, status: 'done', detections: [] }],
        },
      ],
      ...over,
    });
    return r;
  }

  it('sends the current prompt and examples, shows the detections and its money, and never changes the project', async () => {
    const t = withTrainingImage();
    const before = t.store.getState().project!;
    const saveBefore = t.store.getState().save;
    const running = runPromptTest(t.store.getState, 'img_a', () => 0);
    await t.settle();
    expect(t.all).toHaveLength(1);
    const texts = t.all[0].parts.filter((p) => p.kind === 'text').map((p) => (p as { text: string }).text);
    expect(texts[0]).toContain('## De qué se trata\nCélulas HeLa.\n\n## Lógica y reglas\n- Ignorar restos.');
    expect(t.all[0].parts.some((p) => p.kind === 'image' && p.base64 === 'crop-m_1-0.1')).toBe(true);
    t.all[0].answer(cells(7), { inputTokens: 100000, outputTokens: 10000 });
    const outcome = await running;
    expect(outcome.result.detections).toHaveLength(7);
    expect(outcome.usd).toBeCloseTo(0.225, 12);
    // The money goes to the session's running total; the record is the very object it was, unsaved.
    expect(t.store.getState().project).toBe(before);
    expect(t.store.getState().save).toBe(saveBefore);
    expect(t.store.getState().promptTestSpentUsd[before.id]).toBeCloseTo(0.225, 12);
  });

  it('a refused call is explained, and an answer cut at the limit still counts its money', async () => {
    const t = withTrainingImage();
    const before = t.store.getState().project!;
    t.store.getState().addPromptTestSpending(before.id, 1);
    const refused = runPromptTest(t.store.getState, 'img_a');
    await t.settle();
    t.all[0].fail(coded('NO_KEY', 'Falta la clave'));
    const error = await refused.catch((e: unknown) => e);
    expect(explainAiError(error, 'Google Gemini')).toEqual({
      title: 'Falta la API key',
      body: 'Cargá la clave de Google Gemini en Configuración para usar la IA.',
      settings: true,
    });
    expect(t.store.getState().promptTestSpentUsd[before.id]).toBe(1);

    const cut = runPromptTest(t.store.getState, 'img_a');
    await t.settle();
    t.all[1].fail(new TruncatedResponseError(), true);
    expect(explainAiError(await cut.catch((e: unknown) => e)).title).toBe('Respuesta inesperada');
    // 1000 in and 100 out at 1.5 and 7.5 per million.
    expect(t.store.getState().promptTestSpentUsd[before.id]).toBeCloseTo(1.00225, 12);
    expect(t.store.getState().project).toBe(before);
  });

  it('offline, a test that needs the provider fails as offline without calling it', async () => {
    const t = withTrainingImage();
    t.store.setState({ online: false });
    const error = await runPromptTest(t.store.getState, 'img_a').catch((e: unknown) => e);
    expect(explainAiError(error).title).toBe('Sin conexión');
    expect(t.all).toHaveLength(0);
  });
});
