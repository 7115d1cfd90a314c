import { describe, expect, it } from 'vitest';
import type { LocalModelSettings } from './appSettings';
import { isListedModel, localModelStatus, mergeLocalModel, parseDiameter, verifiedVersion, versionFromCheck } from './localModel';

const checked = { python: 'python3', model: 'cyto3', diameter: 0, useGpu: false, verified: '4.0.6' } as unknown as LocalModelSettings;

describe('local model settings', () => {
  it.each([
    { name: 'another python drops the version', patch: { python: '/opt/conda/bin/python' }, want: undefined },
    { name: 'the same python keeps it', patch: { python: 'python3' }, want: '4.0.6' },
    { name: 'the model keeps it', patch: { model: 'nuclei' }, want: '4.0.6' },
    { name: 'the diameter keeps it', patch: { diameter: 30 }, want: '4.0.6' },
    { name: 'the GPU switch keeps it', patch: { useGpu: true }, want: '4.0.6' },
    { name: 'a check records its version', patch: { verified: '4.1.0' }, want: '4.1.0' },
    { name: 'a failed check clears it', patch: { verified: undefined }, want: undefined },
  ])('$name', ({ patch, want }) => {
    const next = mergeLocalModel(checked, patch);
    expect(verifiedVersion(next)).toBe(want);
    const { verified: _ignored, ...others } = patch as Record<string, unknown>;
    const { verified: _old, ...kept } = checked as unknown as Record<string, unknown>;
    expect(next).toEqual({ ...kept, ...others, ...(want === undefined ? {} : { verified: want }) });
  });

  it.each([
    { text: '30', want: 30 },
    { text: '17.5', want: 17.5 },
    { text: '', want: 0 },
    { text: 'abc', want: 0 },
    { text: '-12', want: 0 },
    { text: 'Infinity', want: 0 },
  ])('diameter "$text" is $want', ({ text, want }) => expect(parseDiameter(text)).toBe(want));

  it.each([
    { answer: '4.0.6\n', want: '4.0.6' },
    { answer: '', want: 'instalado' },
    { answer: null, want: 'instalado' },
  ])('check answer $answer records $want', ({ answer, want }) => expect(versionFromCheck(answer)).toBe(want));

  it.each([
    { name: 'a test under way', testing: true, desktop: true, version: '4.0.6', want: { text: 'Verificando…', tone: 'checking' } },
    { name: 'the browser build', testing: false, desktop: false, version: undefined, want: { text: 'Solo en la app de escritorio', tone: 'muted' } },
    { name: 'a recorded version', testing: false, desktop: true, version: '4.0.6', want: { text: 'Cellpose 4.0.6', tone: 'ok' } },
    { name: 'never checked', testing: false, desktop: true, version: undefined, want: { text: 'Sin verificar', tone: 'muted' } },
  ])('status: $name', ({ testing, desktop, version, want }) => expect(localModelStatus(testing, desktop, version)).toEqual(want));

  it('lists the four Cellpose models and nothing else', () => {
    expect(['cpsam', 'cyto3', 'nuclei', 'cyto2'].every(isListedModel)).toBe(true);
    expect(isListedModel('/home/ana/modelos/linfocitos')).toBe(false);
  });
});
