import { describe, expect, it } from 'vitest';
import { DEFAULT_META_FIELDS, compareNatural, distinctMetaValues, findReplicateField, metaValue, projectMetaFields } from './meta';

describe('projectMetaFields', () => {
  it.each([
    { name: 'no project', project: null, want: DEFAULT_META_FIELDS },
    { name: 'no fields', project: {}, want: DEFAULT_META_FIELDS },
    { name: 'an empty list', project: { metaFields: [] }, want: DEFAULT_META_FIELDS },
    { name: 'own fields', project: { metaFields: ['Dosis'] }, want: ['Dosis'] },
  ])('$name', ({ project, want }) => expect(projectMetaFields(project)).toEqual(want));

  it('defaults to the three standard fields', () => {
    expect(DEFAULT_META_FIELDS).toEqual(['Condición', 'Réplica', 'Tiempo']);
  });
});

describe('metaValue', () => {
  it.each([
    { name: 'trimmed', meta: { Condición: '  A ' }, field: 'Condición', want: 'A' },
    { name: 'no meta', meta: undefined, field: 'Condición', want: '' },
    { name: 'absent field', meta: { Tiempo: '1' }, field: 'Condición', want: '' },
    { name: 'inherited key is not a value', meta: {}, field: 'constructor', want: '' },
    { name: 'not a string', meta: { N: 3 as unknown as string }, field: 'N', want: '' },
  ] as { name: string; meta: Record<string, string> | undefined; field: string; want: string }[])('$name', ({ meta, field, want }) =>
    expect(metaValue({ meta }, field)).toBe(want),
  );
});

describe('findReplicateField', () => {
  it.each([
    { name: 'Réplica first', fields: ['N', 'Condición', ' réplica biológica'], want: ' réplica biológica' },
    { name: 'without accent', fields: ['Replica'], want: 'Replica' },
    { name: 'English replicate anywhere', fields: ['Condición', 'Bio replicate'], want: 'Bio replicate' },
    { name: 'Rep as a word', fields: ['Rep 1'], want: 'Rep 1' },
    { name: 'rep inside a word is not one', fields: ['Repetición'], want: null },
    { name: 'a lone n', fields: ['Tiempo', 'n'], want: 'n' },
    { name: 'the first fallback in field order', fields: ['n', 'Bio replicate'], want: 'n' },
    { name: 'Replicate counts as Réplica', fields: ['n', 'Replicate'], want: 'Replicate' },
    { name: 'none', fields: ['Condición', 'Tiempo'], want: null },
  ])('$name', ({ fields, want }) => expect(findReplicateField(fields)).toBe(want));
});

describe('compareNatural', () => {
  it.each([
    { name: 'digit runs by value', a: 'Réplica 2', b: 'réplica 10', sign: -1 },
    { name: '2 before 10', a: '2', b: '10', sign: -1 },
    { name: 'case and accents ignored', a: 'a', b: 'Á', sign: 0 },
    { name: 'letters in order', a: 'Tratado', b: 'Control', sign: 1 },
  ])('$name', ({ a, b, sign }) => expect(Math.sign(compareNatural(a, b))).toBe(sign));
});

describe('distinctMetaValues', () => {
  it('drops empty values and duplicates and sorts naturally', () => {
    const images = [{ meta: { Dosis: '10' } }, { meta: { Dosis: '2' } }, { meta: { Dosis: ' 10 ' } }, { meta: { Dosis: '' } }, {}];
    expect(distinctMetaValues(images, 'Dosis')).toEqual(['2', '10']);
  });
});
