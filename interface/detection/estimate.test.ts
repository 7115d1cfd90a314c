import { describe, expect, it } from 'vitest';
import type { Analysis, Detection } from '../projects/types';
import { marks, testProject } from '../projects/testProject.testkit';
import { estimateRun, isThinkingModel, meanCellsPerImage } from './estimate';
import { analysisSnapshot, frozenTexts, promptVersionLabel } from './runConfig';

const labels = [
  { id: 'l_a', name: 'A', color: '#000000', description: '' },
  { id: 'l_b', name: 'B', color: '#000000', description: '' },
];
const training = [{ id: 'img_t', name: 't.png', width: 1000, height: 1000, addedAt: 0, marks: [...marks('l_a', 5), ...marks('l_b', 6)] }];
const image = (width: number, height: number) => ({ width, height });

describe('estimateRun', () => {
  it.each([
    {
      // 560 text tokens + 10 crops × 258 + 1032 for 1000 × 800; output 180 cells × 40 + 2060 per call.
      name: 'cloud, ten small images, thinking model',
      over: {},
      images: Array.from({ length: 10 }, () => image(1000, 800)),
      out: { calls: 10, inputTokens: 41720, outputTokens: 92600 },
    },
    {
      name: 'a 3000 × 2000 image is six calls; the tiled extra adds 15 % of its cells',
      over: { model: 'gemini-2.5-flash-lite' },
      images: [image(3000, 2000)],
      out: { calls: 6, inputTokens: 6 * (560 + 2580 + 1032), outputTokens: Math.round((180 + 27) * 40 + 6 * 60) },
    },
    {
      name: 'hybrid: candidates in and out, at least one call per 120 candidates',
      over: { detectionMode: 'hybrid', model: 'gpt-4.1', provider: 'openai' },
      images: [image(500, 500), image(500, 500)],
      out: { calls: 4, inputTokens: 2 * (560 + 10 * 255 + 255) + Math.round(2 * 234 * 14), outputTokens: Math.round(2 * 234 * 16 + 4 * 60) },
    },
    {
      name: 'local costs nothing',
      over: { detectionMode: 'local' },
      images: [image(3000, 2000)],
      out: { calls: 0, inputTokens: 0, outputTokens: 0 },
    },
  ])('$name', ({ over, images, out }) => {
    const project = testProject({ labels, trainingImages: training, ...over });
    const estimate = estimateRun(project, images);
    expect(estimate.calls).toBe(out.calls);
    expect(estimate.inputTokens).toBeCloseTo(out.inputTokens, 6);
    expect(estimate.outputTokens).toBe(out.outputTokens);
  });

  it('expects the mean of finished AI cells from earlier analyses, local ones left out', () => {
    const det = (over: Partial<Detection> = {}): Detection => ({
      id: 'd',
      shape: 'ellipse',
      x: 0,
      y: 0,
      w: 0.1,
      h: 0.1,
      labelId: 'l_a',
      source: 'ai',
      ...over,
    });
    const done = (detections: Detection[]) => ({ id: 'i', name: 'i', width: 1, height: 1, status: 'done' as const, detections });
    const analyses = [
      {
        id: 'a1',
        name: '',
        createdAt: 0,
        status: 'done',
        images: [done([det(), det(), det({ deleted: true }), det({ source: 'manual' })]), done([det()])],
      },
      { id: 'a2', name: '', createdAt: 0, status: 'done', mode: 'local', images: [done(Array.from({ length: 90 }, () => det()))] },
    ] as Analysis[];
    expect(meanCellsPerImage(testProject({ analyses }))).toBe(1.5);
    expect(meanCellsPerImage(testProject())).toBe(150);
  });

  it.each([
    ['gemini-2.5-flash', true],
    ['models/gemini-3.8-flash', true],
    ['gemini-2.5-flash-lite', false],
    ['gemini-2.0-flash', false],
    ['GPT-5-mini', true],
    ['o3', true],
    ['gpt-4.1', false],
    ['claude-sonnet-5-5', false],
  ])('isThinkingModel(%s) is %s', (id, out) => expect(isThinkingModel(id)).toBe(out));
});

describe('snapshot', () => {
  const settings = {
    localModel: { python: '/opt/py/bin/python3', model: 'cyto3', diameter: 30, useGpu: false },
    prices: {},
  };

  it('freezes texts, labels, mode, price, tiling, display for the AI and the examples', () => {
    const display = { channels: [], lut: null, invert: true, applyToAI: true };
    const project = testProject({
      labels,
      trainingImages: training,
      display,
      prompt: { about: 'a', rules: 'r', versions: [{ id: 'v_1', name: 'Primera', createdAt: 0, about: 'a', rules: 'r' }], baseVersionId: 'v_1' },
    });
    const snap = analysisSnapshot(project, settings, 42);
    expect(snap).toMatchObject({
      provider: 'gemini',
      model: 'gemini-3.8-flash',
      promptVersionName: 'Primera',
      promptSnapshot: '{"about":"a","rules":"r"}',
      labelsSnapshot: labels,
      exampleCount: 11,
      mode: 'cloud',
      price: { input: 1.5, output: 7.5 },
      startedAt: 42,
      usage: { calls: 0, inputTokens: 0, outputTokens: 0 },
      runConfig: { tiling: { mode: 'auto', tileSize: 1536, overlap: 0.15 }, display, temperature: 0 },
    });
    expect(snap.runConfig!.examples).toHaveLength(10);
    expect(snap.runConfig!.exampleMarkIds).toEqual(snap.runConfig!.examples!.map((e) => e.markId));
    expect(snap.runConfig!.local).toBeUndefined();
  });

  it('local mode keeps the local model and no examples; an unknown price is left out', () => {
    const snap = analysisSnapshot(testProject({ detectionMode: 'local', provider: 'openai', model: 'o3' }), settings, 1);
    expect(snap.runConfig).toEqual({ tiling: { mode: 'auto', tileSize: 1536, overlap: 0.15 }, local: settings.localModel });
    expect(snap).not.toHaveProperty('price');
    expect(promptVersionLabel(testProject())).toBe('Sin versión guardada');
  });

  it.each([
    { name: 'both frozen', snapshot: '{"about":"x","rules":""}', out: { about: 'x', rules: '' } },
    { name: 'one missing', snapshot: '{"about":"x"}', out: { about: 'x', rules: 'R' } },
    { name: 'unreadable', snapshot: '{', out: { about: 'A', rules: 'R' } },
  ])('frozen texts: $name', ({ snapshot, out }) => {
    expect(frozenTexts({ promptSnapshot: snapshot }, testProject({ prompt: { about: 'A', rules: 'R', versions: [] } }))).toEqual(out);
  });
});
