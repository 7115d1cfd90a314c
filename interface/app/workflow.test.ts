import { describe, expect, it } from 'vitest';
import type { KeyStatus } from '../providers/keysSlice';
import type { ProviderId } from '../providers/catalog';
import { currentStep, keyBannerState, projectInitials, workflowSteps } from './workflow';
import { marks, testProject } from '../projects/testProject.testkit';

const label = (id: string) => ({ id, name: id, color: '#22d3ee', description: '' });
const image = (labels: [string, number][]) => ({
  id: 'img_1',
  name: 'a.png',
  width: 10,
  height: 10,
  addedAt: 0,
  marks: labels.flatMap(([id, n]) => marks(id, n)),
});
const analysis = (status: 'draft' | 'done', images: ('pending' | 'done')[]) => ({
  id: 'a_1',
  name: 'Análisis 1',
  createdAt: 0,
  status,
  images: images.map((s, i) => ({ id: `img_${i}`, name: 'x', status: s })),
});

describe('workflowSteps', () => {
  it.each([
    { name: 'empty project', project: testProject(), done: [false, false, false, false], current: 1 },
    {
      name: 'labels A with 5 marks and B with 4',
      project: testProject({
        labels: [label('A'), label('B')],
        trainingImages: [
          image([
            ['A', 5],
            ['B', 4],
          ]),
        ],
      }),
      done: [false, false, false, false],
      current: 1,
    },
    {
      name: 'marks spread over two images count together',
      project: testProject({ labels: [label('A')], trainingImages: [image([['A', 3]]), image([['A', 2]])] }),
      done: [true, false, false, false],
      current: 2,
    },
    {
      name: 'a blank rules text leaves the prompt open',
      project: testProject({ prompt: { about: 'Linfocitos', rules: '  \n', versions: [] } }),
      done: [false, false, false, false],
      current: 1,
    },
    {
      name: 'both prompt texts written',
      project: testProject({ prompt: { about: 'a', rules: 'b', versions: [] } }),
      done: [false, true, false, false],
      current: 1,
    },
    {
      name: 'a draft with one done image',
      project: testProject({ analyses: [analysis('draft', ['pending', 'done'])] }),
      done: [false, false, true, false],
      current: 1,
    },
    {
      name: 'everything done',
      project: testProject({
        labels: [label('A')],
        trainingImages: [image([['A', 5]])],
        prompt: { about: 'a', rules: 'b', versions: [] },
        analyses: [analysis('done', ['done'])],
      }),
      done: [true, true, true, true],
      current: null,
    },
  ])('$name', ({ project, done, current }) => {
    const steps = workflowSteps(project);
    expect(steps.map((s) => s.done)).toEqual(done);
    expect(currentStep(steps)).toBe(current);
  });
});

const keys = (over: Partial<Record<ProviderId, KeyStatus>>): Record<ProviderId, KeyStatus> => ({
  gemini: 'valid',
  openai: 'missing',
  anthropic: 'missing',
  ...over,
});

describe('keyBannerState', () => {
  it.each([
    { name: 'training tab never', tab: 'training' as const, status: keys({ gemini: 'missing' }), out: null },
    { name: 'valid key', tab: 'prompt' as const, status: keys({}), out: null },
    { name: 'offline store', tab: 'prompt' as const, status: keys({}), online: false, out: { kind: 'offline' } },
    { name: 'offline key', tab: 'documents' as const, status: keys({ gemini: 'offline' }), out: { kind: 'offline' } },
    {
      name: 'missing gemini with a valid openai offers ChatGPT',
      tab: 'analysis' as const,
      status: keys({ gemini: 'missing', openai: 'valid' }),
      out: { kind: 'missing', alternative: 'openai' },
    },
    {
      name: 'only missing keys offer no switch',
      tab: 'analysis' as const,
      status: keys({ gemini: 'missing' }),
      out: { kind: 'missing', alternative: null },
    },
    {
      name: 'invalid key with the provider message',
      tab: 'prompt' as const,
      status: keys({ gemini: 'invalid' }),
      error: 'API key not valid',
      out: { kind: 'invalid', message: 'API key not valid' },
    },
    {
      name: 'invalid key without a message',
      tab: 'prompt' as const,
      status: keys({ gemini: 'invalid' }),
      out: { kind: 'invalid', message: 'El proveedor rechazó la clave.' },
    },
    { name: 'local mode hides it on prompt', tab: 'prompt' as const, mode: 'local' as const, status: keys({ gemini: 'missing' }), out: null },
    {
      name: 'local mode still shows it on documents',
      tab: 'documents' as const,
      mode: 'local' as const,
      status: keys({ gemini: 'missing' }),
      out: { kind: 'missing', alternative: null },
    },
  ])('$name', ({ tab, status, online = true, error, mode, out }) => {
    const project = { provider: 'gemini' as const, detectionMode: mode };
    expect(keyBannerState({ tab, project, online, keyStatus: status, keyError: error ? { gemini: error } : {} })).toEqual(out);
  });
});

describe('projectInitials', () => {
  it.each([
    { name: 'two words', text: 'conteo de linfocitos', out: 'CD' },
    { name: 'skips words starting with a sign', text: '(piloto) 2024 macrófagos', out: '2M' },
    { name: 'accented letter', text: 'ébano', out: 'É' },
    { name: 'blank', text: '  ', out: '' },
  ])('$name', ({ text, out }) => expect(projectInitials(text)).toBe(out));
});
