import { describe, expect, it } from 'vitest';
import {
  LABEL_PALETTE,
  MAX_RECORD_NESTING,
  NEWER_VERSION_MESSAGE,
  nestsDeeperThan,
  newProject,
  normalizeProject,
  summarizeProject,
  toWellFormedDeep,
} from './record';
import type { Project } from './types';
import { contextMarkdown, diffProjects } from './journal';
import { fixRecord } from './recordShape';

const base = { id: 'p_1', name: 'P', description: '', provider: 'gemini', model: 'm', createdAt: 1, updatedAt: 2 };

describe('normalizeProject', () => {
  it.each([
    {
      name: 'missing lists and prompt get their defaults',
      raw: base,
      check: (p: Project) => {
        expect(p.labels).toEqual([]);
        expect(p.trainingImages).toEqual([]);
        expect(p.analyses).toEqual([]);
        expect(p.prompt).toEqual({ about: '', rules: '', versions: [] });
        expect(p.schemaVersion).toBe(1);
      },
    },
    {
      name: 'the native keys are dropped, unknown keys kept',
      raw: { ...base, _recovered: true, _broken: 'x', futuro: { a: 1 } },
      check: (p: Project) => {
        expect(p).not.toHaveProperty('_recovered');
        expect(p).not.toHaveProperty('_broken');
        expect((p as unknown as { futuro: unknown }).futuro).toEqual({ a: 1 });
      },
    },
    {
      name: 'labels without colour take the palette by position, mod 10',
      raw: {
        ...base,
        labels: Array.from({ length: 11 }, (_, i) => ({ id: `l_${i}`, name: `L${i}`, ...(i === 1 ? { color: '#000000' } : {}) })),
      },
      check: (p: Project) => {
        expect(p.labels[0]).toMatchObject({ color: '#22d3ee', description: '' });
        expect(p.labels[1].color).toBe('#000000');
        expect(p.labels[2].color).toBe(LABEL_PALETTE[2]);
        expect(p.labels[10].color).toBe('#22d3ee');
      },
    },
    {
      name: 'a stored prompt overlays the empty one',
      raw: { ...base, prompt: { about: 'a', baseVersionId: 'v_1' } },
      check: (p: Project) => {
        expect(p.prompt).toEqual({ about: 'a', rules: '', versions: [], baseVersionId: 'v_1' });
      },
    },
    {
      name: 'a run never survives a restart',
      raw: {
        ...base,
        analyses: [
          {
            id: 'a_1',
            name: 'A',
            createdAt: 0,
            status: 'running',
            images: [
              { id: 'i1', status: 'running' },
              { id: 'i2', status: 'running' },
              { id: 'i3', status: 'done', detections: [{ id: 'd_1' }] },
            ],
          },
          { id: 'a_2', name: 'B', createdAt: 0, status: 'done', images: [] },
        ],
      },
      check: (p: Project) => {
        expect(p.analyses[0].status).toBe('paused');
        expect(p.analyses[0].images.map((i) => i.status)).toEqual(['pending', 'pending', 'done']);
        expect(p.analyses[0].images[2].detections).toEqual([{ id: 'd_1' }]);
        expect(p.analyses[1].status).toBe('done');
      },
    },
    {
      name: 'a schemaVersion that is not a number reads as 1',
      raw: { ...base, schemaVersion: '7' },
      check: (p: Project) => {
        expect(p.schemaVersion).toBe(1);
      },
    },
  ])('$name', ({ raw, check }) => {
    check(normalizeProject(structuredClone(raw)));
  });

  // A hand-edited or damaged file: each value outside its list reads as a value every screen
  // knows, and nothing else of the record changes.
  const image = (over: Record<string, unknown>) => ({ id: 'i', name: 'i.png', status: 'done', detections: [{ id: 'd_1' }], ...over });
  const analysis = (over: Record<string, unknown>) => ({ id: 'a', name: 'A', createdAt: 0, status: 'done', images: [image({})], ...over });
  const doc = (over: Record<string, unknown>) => ({ id: 'doc_1', name: 'd.pdf', sizeBytes: 1, addedAt: 0, status: 'done', ...over });
  const item = (kind: unknown) => ({ id: 'it_1', kind, title: 't', text: 'x', evidence: [] });
  it.each([
    {
      name: 'an analysis never started, status "archived"',
      raw: { analyses: [analysis({ status: 'archived' })] },
      path: 'analyses.0.status',
      read: 'draft',
    },
    {
      name: 'a started analysis, status "archived"',
      raw: { analyses: [analysis({ status: 'archived', startedAt: 5 })] },
      path: 'analyses.0.status',
      read: 'paused',
    },
    { name: 'an analysis without status', raw: { analyses: [analysis({ status: undefined })] }, path: 'analyses.0.status', read: 'draft' },
    { name: 'an analysis mode "quantum"', raw: { analyses: [analysis({ mode: 'quantum' })] }, path: 'analyses.0.mode', read: undefined },
    { name: 'a plate of 48 wells', raw: { analyses: [analysis({ plate: { format: 48 } })] }, path: 'analyses.0.plate', read: undefined },
    { name: 'a plate of "96" as text', raw: { analyses: [analysis({ plate: { format: '96' } })] }, path: 'analyses.0.plate', read: undefined },
    { name: 'a plate of 384 wells', raw: { analyses: [analysis({ plate: { format: 384 } })] }, path: 'analyses.0.plate', read: { format: 384 } },
    {
      name: 'an image "reading", its detections kept',
      raw: { analyses: [analysis({ images: [image({ status: 'reading' })] })] },
      path: 'analyses.0.images.0',
      read: image({ status: 'error', error: 'Estado desconocido en el archivo: «reading»' }),
    },
    {
      name: 'an image of status 3 with an error of its own',
      raw: { analyses: [analysis({ images: [image({ status: 3, error: 'TIMEOUT' })] })] },
      path: 'analyses.0.images.0',
      read: image({ status: 'error', error: 'TIMEOUT' }),
    },
    { name: 'a document "reading"', raw: { documents: [doc({ status: 'reading' })] }, path: 'documents.0.status', read: 'pending' },
    {
      name: 'an extracted item of kind "method"',
      raw: { documents: [doc({ extraction: { items: [item('method'), item('rule')] } })] },
      path: 'documents.0.extraction.items',
      read: [item('other'), item('rule')],
    },
    {
      name: 'a question answered with an item of no kind',
      raw: { documents: [doc({ queries: [{ id: 'q_1', question: '?', items: [item(undefined)] }] })] },
      path: 'documents.0.queries.0.items',
      read: [item('other')],
    },
    { name: 'a detection mode "quantum"', raw: { detectionMode: 'quantum' }, path: 'detectionMode', read: undefined },
    { name: 'a detection mode "hybrid"', raw: { detectionMode: 'hybrid' }, path: 'detectionMode', read: 'hybrid' },
  ])('reads $name', ({ raw, path, read }) => {
    const project = normalizeProject(structuredClone({ ...base, ...raw }));
    const value = path.split('.').reduce<unknown>((at, key) => (at as Record<string, unknown> | undefined)?.[key], project);
    expect(value).toEqual(read);
    // Every value read above is one the screens' tables hold.
    for (const a of project.analyses) {
      expect(['draft', 'paused', 'done', 'cancelled']).toContain(a.status);
      for (const i of a.images) expect(['pending', 'done', 'error']).toContain(i.status);
    }
  });

  it('does not change the value it was given', () => {
    const raw = { ...base, labels: [{ id: 'l', name: 'x' }], analyses: [{ id: 'a', name: 'A', status: 'running', images: [] }] };
    const copy = structuredClone(raw);
    normalizeProject(raw);
    expect(raw).toEqual(copy);
  });

  it.each([
    { name: 'schemaVersion 2', raw: { ...base, schemaVersion: 2 }, strict: NEWER_VERSION_MESSAGE, lenient: null },
    { name: 'schemaVersion 1.5', raw: { ...base, schemaVersion: 1.5 }, strict: NEWER_VERSION_MESSAGE, lenient: null },
    { name: 'not an object', raw: [1, 2], strict: 'El proyecto está dañado: no es un objeto JSON', lenient: 'same' },
    {
      name: 'a label that is not an object',
      raw: { ...base, labels: ['x'] },
      strict: /etiquetas tiene un elemento que no es un objeto/,
      lenient: 'same',
    },
    {
      name: 'an analysis without images',
      raw: { ...base, analyses: [{ id: 'a', name: 'Lote', status: 'done' }] },
      strict: /«Lote» no tiene lista de imágenes/,
      lenient: 'same',
    },
  ])('$name: strict and lenient forms', ({ raw, strict, lenient }) => {
    expect(() => normalizeProject(raw)).toThrow(strict);
    if (lenient === null) expect(normalizeProject(raw, true).schemaVersion).toBe(1);
    else expect(() => normalizeProject(raw, true)).toThrow(strict);
  });

  it('keeps prototype keys of untrusted records as plain keys', () => {
    const text = JSON.stringify({
      ...base,
      labels: [{ id: '__proto__', name: 'toString' }],
      analyses: [{ id: 'a', name: 'A', status: 'done', images: [{ id: 'i', status: 'done', detections: [], meta: { Condición: 'x' } }] }],
    }).replace('"Condición":"x"', '"__proto__":"p","toString":"1","constructor":"c"');
    const project = normalizeProject(JSON.parse(text.replace('"id":"p_1"', '"id":"p_1","__proto__":{"polluted":true},"hasOwnProperty":3')));
    expect(({} as { polluted?: boolean }).polluted).toBeUndefined();
    expect(Object.getPrototypeOf(project)).toBe(Object.prototype);
    const meta = project.analyses[0].images[0].meta!;
    expect(Object.getPrototypeOf(meta)).toBe(Object.prototype);
    expect(Object.keys(meta)).toEqual(['__proto__', 'toString', 'constructor']);
    expect(summarizeProject(project)).toMatchObject({ id: 'p_1', analysisCount: 1 });
    const again = JSON.parse(JSON.stringify(toWellFormedDeep(project)));
    expect(Object.keys(again.analyses[0].images[0].meta)).toEqual(['__proto__', 'toString', 'constructor']);
    expect(Object.hasOwn(again, 'hasOwnProperty')).toBe(true);
  });
});

describe('summarizeProject and newProject', () => {
  it('counts marks and analyses that are not drafts', () => {
    const project = normalizeProject({
      ...base,
      trainingImages: [
        { id: 'i1', marks: [{}, {}] },
        { id: 'i2', marks: [{}] },
      ],
      analyses: ['draft', 'done', 'paused'].map((status, i) => ({ id: `a${i}`, name: 'A', status, images: [] })),
    });
    expect(summarizeProject(project)).toEqual({
      id: 'p_1',
      name: 'P',
      description: '',
      provider: 'gemini',
      model: 'm',
      updatedAt: 2,
      exampleCount: 3,
      analysisCount: 2,
    });
  });

  it('newProject trims and sets only its own keys', () => {
    const p = newProject({ name: '  Linfocitos  ', description: ' d ', provider: 'openai', model: 'gpt-5' }, 42);
    expect(p).toEqual({
      id: expect.stringMatching(/^p_[0-9a-z]{16}$/),
      name: 'Linfocitos',
      description: 'd',
      provider: 'openai',
      model: 'gpt-5',
      createdAt: 42,
      updatedAt: 42,
      labels: [],
      trainingImages: [],
      prompt: { about: '', rules: '', versions: [] },
      analyses: [],
      schemaVersion: 1,
    });
  });
});

describe('toWellFormedDeep', () => {
  it.each([
    { name: 'a lone high surrogate', input: 'a\uD83Db', output: 'a\uFFFDb' },
    { name: 'a lone low surrogate', input: '\uDC00x', output: '\uFFFDx' },
    { name: 'a whole pair stays', input: 'cé😀', output: 'cé😀' },
  ])('$name', ({ input, output }) => {
    expect(toWellFormedDeep({ list: [{ text: input }] }).list[0].text).toBe(output);
  });

  it('answers the same objects when nothing changes, and copies only the changed path', () => {
    const clean = { a: [{ b: 'x' }], c: { d: 1 } };
    expect(toWellFormedDeep(clean)).toBe(clean);
    const dirty = { a: [{ b: '\uD800' }], c: { d: 1 } };
    const fixed = toWellFormedDeep(dirty);
    expect(fixed).not.toBe(dirty);
    expect(fixed.c).toBe(dirty.c);
    expect(dirty.a[0].b).toBe('\uD800');
  });
});

describe('values of the wrong type read as defaults on open', () => {
  const image = (over: Record<string, unknown>) => ({ id: 'i', name: 'i.png', width: 10, height: 10, status: 'done', detections: [], ...over });
  const analysis = (over: Record<string, unknown>) => ({ id: 'a', name: 'A', createdAt: 1, status: 'done', images: [image({})], ...over });
  it.each([
    { name: 'metaFields {} (absent: the default fields)', raw: { metaFields: {} }, read: (p: Project) => p.metaFields, want: undefined },
    {
      name: 'metaFields with a number among the names',
      raw: { metaFields: ['Dosis', 3, null] },
      read: (p: Project) => p.metaFields,
      want: ['Dosis', '3'],
    },
    { name: 'model null: the provider default', raw: { provider: 'openai', model: null }, read: (p: Project) => p.model, want: 'gpt-5' },
    {
      name: 'updatedAt "ayer" (absent: saved over without the check)',
      raw: { updatedAt: 'ayer' },
      read: (p: Project) => p.updatedAt,
      want: undefined,
    },
    { name: 'updatedAt as text of a number', raw: { updatedAt: '1700000000000' }, read: (p: Project) => p.updatedAt, want: undefined },
    { name: 'createdAt as text of a number', raw: { createdAt: '1700000000000' }, read: (p: Project) => p.createdAt, want: 1700000000000 },
    { name: 'name as a number', raw: { name: 12 }, read: (p: Project) => p.name, want: '12' },
    { name: 'description null', raw: { description: null }, read: (p: Project) => p.description, want: '' },
    { name: 'pixelSizeUm "x" (uncalibrated)', raw: { pixelSizeUm: 'x' }, read: (p: Project) => p.pixelSizeUm, want: undefined },
    { name: 'labels {}', raw: { labels: {} }, read: (p: Project) => p.labels, want: [] },
    {
      name: 'a label name null',
      raw: { labels: [{ id: 'l', name: null, color: '#fff', description: 5 }] },
      read: (p: Project) => p.labels[0],
      want: { id: 'l', name: '', color: '#fff', description: '5' },
    },
    {
      name: 'a mark at "0.5"',
      raw: {
        trainingImages: [
          { id: 't', name: 't', width: 1, height: 1, addedAt: 1, marks: [{ id: 'm', shape: 'rect', x: '0.5', y: 0, w: 0.1, h: 0.1, labelId: 'l' }] },
        ],
      },
      read: (p: Project) => p.trainingImages[0].marks[0].x,
      want: 0.5,
    },
    {
      name: 'marks {}',
      raw: { trainingImages: [{ id: 't', name: 't', width: 1, height: 1, addedAt: 1, marks: {} }] },
      read: (p: Project) => p.trainingImages[0].marks,
      want: [],
    },
    {
      name: 'detections {}',
      raw: { analyses: [analysis({ images: [image({ detections: {} })] })] },
      read: (p: Project) => p.analyses[0].images[0].detections,
      want: [],
    },
    { name: 'images {}', raw: { analyses: [analysis({ images: {} })] }, read: (p: Project) => p.analyses[0].images, want: [] },
    {
      name: 'meta with a number and a list',
      raw: { analyses: [analysis({ images: [image({ meta: { Dosis: 5, Grupo: ['x'] } })] })] },
      read: (p: Project) => p.analyses[0].images[0].meta,
      want: { Dosis: '5' },
    },
    {
      name: 'issues "texto"',
      raw: { analyses: [analysis({ images: [image({ issues: 'texto' })] })] },
      read: (p: Project) => p.analyses[0].images[0].issues,
      want: undefined,
    },
    { name: 'usage null', raw: { analyses: [analysis({ usage: null })] }, read: (p: Project) => p.analyses[0].usage, want: undefined },
    {
      name: 'usage with text counts',
      raw: { analyses: [analysis({ usage: { calls: '2', inputTokens: 'x', outputTokens: 3 } })] },
      read: (p: Project) => p.analyses[0].usage,
      want: { calls: 2, inputTokens: 0, outputTokens: 3 },
    },
    { name: 'a prompt that is a text', raw: { prompt: 'hola' }, read: (p: Project) => p.prompt, want: { about: '', rules: '', versions: [] } },
    {
      name: 'prompt versions {}',
      raw: { prompt: { about: 'a', rules: 'r', versions: {} } },
      read: (p: Project) => p.prompt,
      want: { about: 'a', rules: 'r', versions: [] },
    },
    {
      name: 'a journal that is not a list',
      raw: { context: { notes: 'n', journal: {} } },
      read: (p: Project) => p.context,
      want: { notes: 'n', journal: [] },
    },
    { name: 'a context that is a list', raw: { context: [] }, read: (p: Project) => p.context, want: undefined },
    { name: 'documents {}', raw: { documents: {} }, read: (p: Project) => p.documents, want: undefined },
    { name: 'tiling "auto"', raw: { tiling: 'auto' }, read: (p: Project) => p.tiling, want: undefined },
  ])('$name', ({ raw, read, want }) => {
    const project = normalizeProject({ ...base, ...raw });
    expect(read(project)).toEqual(want);
    // Whatever was read, the journal can compare it with a change of it and the notes file can be written.
    expect(() => contextMarkdown(project)).not.toThrow();
    expect(() => diffProjects(project, { ...project, name: 'otro', metaFields: ['Dosis'] })).not.toThrow();
  });

  it('keeps the object when every value has its type', () => {
    const raw = { ...base, labels: [], trainingImages: [], analyses: [], prompt: { about: '', rules: '', versions: [] } };
    expect(fixRecord(raw)).toBe(raw);
  });
});

describe('nestsDeeperThan', () => {
  const nested = (depth: number, inside = '1') => `${'['.repeat(depth)}${inside}${']'.repeat(depth)}`;

  it.each([
    { name: 'exactly at the limit', text: `{"a":${nested(MAX_RECORD_NESTING - 1)}}`, deeper: false },
    { name: 'one level past it', text: `{"a":${nested(MAX_RECORD_NESTING)}}`, deeper: true },
    { name: 'objects and arrays alike', text: '{"a":{"b":[{"c":[1]}]}}', limit: 4, deeper: true },
    { name: 'brackets inside strings do not count', text: `{"a":"${'['.repeat(500)}","b":"{{{"}`, deeper: false },
    { name: 'an escaped quote does not end its string', text: `{"a":"\\"${'['.repeat(500)}"}`, deeper: false },
    { name: 'an escaped backslash before the quote does', text: `{"a":"\\\\",${'['.repeat(500)}`, deeper: true },
    { name: 'levels closed before others open', text: `[${'[1],'.repeat(5000)}[1]]`, deeper: false },
    { name: 'an unclosed string ends the scan', text: '{"a":"[[[[', deeper: false },
  ])('$name', ({ text, limit = MAX_RECORD_NESTING, deeper }) => {
    expect(nestsDeeperThan(text, limit)).toBe(deeper);
  });

  it('reads a file nested 20 000 deep and one long text without recursion', () => {
    expect(nestsDeeperThan(`{"notes":${nested(20_000)}}`, MAX_RECORD_NESTING)).toBe(true);
    const long = `{"id":"p_1","context":{"notes":"${'Nota \\" [ { '.repeat(5_000_000)}"}}`;
    expect(nestsDeeperThan(long, MAX_RECORD_NESTING)).toBe(false);
    expect(() => normalizeProject(JSON.parse(long))).not.toThrow();
  });
});
