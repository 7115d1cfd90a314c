import { describe, expect, it } from 'vitest';
import { CodedError } from '../providers/codedError';
import { keepApplied, normalizeItems, parseModelJson, readExtraction } from './answers';
import { citationWithPages, shortCitation, shortSurname, shortTag } from './citations';

describe('parseModelJson', () => {
  it.each([
    { name: 'a json fence', text: '```json\n{"a":1}\n```', want: { a: 1 } },
    { name: 'an upper-case fence', text: '```JSON {"a":1}```  ', want: { a: 1 } },
    { name: 'a sentence before', text: 'Acá está: {"a":1}', want: { a: 1 } },
    { name: 'text after the closing brace', text: '{"a":{"b":2}} Espero que sirva.', want: { a: { b: 2 } } },
    { name: 'a "[" in the preface', text: 'Resultado [JSON]: {"items":[]}', want: { items: [] } },
  ])('reads $name', ({ text, want }) => expect(parseModelJson(text)).toEqual(want));

  it.each([
    { name: 'not JSON', text: 'No encontré nada' },
    { name: 'null', text: 'null' },
    { name: 'a list', text: '[{"a":1}]' },
    { name: 'a number', text: '42' },
    { name: 'cut in half', text: '{"items":[{"text":"a"' },
  ])('refuses $name as BAD_RESPONSE', ({ text }) => {
    let caught: unknown;
    try {
      parseModelJson(text);
    } catch (err) {
      caught = err;
    }
    expect(caught).toBeInstanceOf(CodedError);
    expect(caught).toMatchObject({ code: 'BAD_RESPONSE', message: 'La respuesta del modelo no es JSON válido' });
  });

  it('refuses an answer nested 20 000 levels deep before reading it', () => {
    const text = '{"items":' + '['.repeat(20000) + ']'.repeat(20000) + '}';
    expect(() => parseModelJson(text)).toThrow(
      expect.objectContaining({ code: 'BAD_RESPONSE', message: 'La respuesta del modelo tiene más de 128 niveles de anidamiento' }),
    );
  });
});

describe('reading an extraction back', () => {
  const long = 'x'.repeat(350);
  it('repairs or skips entries that do not fit', () => {
    const items = normalizeItems([
      { kind: 'Label', text: ' Células azules ', labelName: 'Muerta', evidence: [{ page: '3.6', quote: '' }, { page: 0 }, { quote: long }] },
      { kind: 'label', title: ' Viva ', text: 'Citoplasma claro', labelName: '  Viva ', evidence: 'p. 2' },
      { kind: 'rule', text: '   ' },
      { kind: 'staining', text: 'Azul tripán', labelName: 'Viva', evidence: [{ page: -2, quote: ' cita ' }, null] },
      'texto suelto',
    ]);
    expect(items.map(({ id: _id, ...rest }) => rest)).toEqual([
      { kind: 'other', title: 'Otros', text: 'Células azules', evidence: [{ page: 4 }, { quote: 'x'.repeat(300) }] },
      { kind: 'label', title: 'Viva', text: 'Citoplasma claro', labelName: 'Viva', evidence: [] },
      { kind: 'staining', title: 'Tinciones y marcadores', text: 'Azul tripán', evidence: [{ quote: 'cita' }] },
    ]);
    expect(normalizeItems({ items: [] })).toEqual([]);
  });

  it.each([
    { year: '2019', want: 2019 },
    { year: 1750, want: undefined },
    { year: 's/f', want: undefined },
    { year: null, want: undefined },
  ])('year $year', ({ year, want }) => {
    const meta = { provider: 'gemini', model: 'm', at: 0, usage: { calls: 1, inputTokens: 1, outputTokens: 1 } };
    expect(readExtraction({ year, items: [] }, meta).year).toBe(want);
  });

  it('keeps at most 30 non-blank authors and only text fields', () => {
    const meta = { provider: 'gemini', model: 'm', at: 0, usage: { calls: 1, inputTokens: 1, outputTokens: 1 } };
    const authors = [' ', 7, ...Array.from({ length: 35 }, (_, i) => `Autor ${i}`)];
    const ex = readExtraction({ authors, title: 5, journal: 'Cytometry', items: 'no' }, meta);
    expect(ex.authors).toHaveLength(30);
    expect(ex.authors![0]).toBe('Autor 0');
    expect(ex).not.toHaveProperty('title');
    expect(ex.journal).toBe('Cytometry');
    expect(ex.items).toEqual([]);
  });

  it('keeps which items were applied when a document is read again', () => {
    const old = [{ id: 'it_1', kind: 'rule' as const, title: 'a', text: 'Ignorar bordes', evidence: [], appliedTo: ['rules'] }];
    const next = normalizeItems([
      { kind: 'rule', text: 'Ignorar bordes ' },
      { kind: 'rule', text: 'Otra' },
    ]);
    expect(keepApplied(old, next).map((i) => i.appliedTo)).toEqual([['rules'], undefined]);
  });
});

describe('citations', () => {
  const doc = (authors: string[] | undefined, more: Record<string, unknown> = {}) => ({
    name: 'informe final.PDF',
    extraction: { authors, items: [], provider: 'gemini', model: 'm', at: 0, usage: { calls: 0, inputTokens: 0, outputTokens: 0 }, ...more },
  });
  it.each([
    { author: 'Smith, J.', want: 'Smith' },
    { author: 'García López M', want: 'García López' },
    { author: 'A. B. Chen', want: 'Chen' },
    { author: 'van der Berg J', want: 'van der Berg' },
    { author: 'J. K.', want: 'J. K.' },
  ])('surname of $author', ({ author, want }) => expect(shortSurname(author)).toBe(want));

  it.each([
    { name: 'one author', d: doc(['Smith J'], { year: 2020 }), want: 'Smith 2020' },
    { name: 'two authors', d: doc(['Smith J', 'García López M']), want: 'Smith y García López' },
    { name: 'three authors', d: doc(['Smith J', 'B C', 'D E'], { year: 2020 }), want: 'Smith et al. 2020' },
    {
      name: 'a long title',
      d: doc(undefined, { title: 'Un título que es bastante más largo que cuarenta letras' }),
      want: 'Un título que es bastante más largo qu…',
    },
    { name: 'the file name', d: doc([], { year: 2001 }), want: 'informe final 2001' },
  ])('$name', ({ d, want }) => expect(shortCitation(d)).toBe(want));

  it('lists an item’s distinct pages in order', () => {
    expect(citationWithPages(doc(['Smith J'], { year: 2020 }), { evidence: [{ page: 7 }, { quote: 'q' }, { page: 2 }, { page: 7 }] })).toBe(
      '[Smith 2020, p. 2, 7]',
    );
    expect(citationWithPages(doc(['Smith J']), { evidence: [] })).toBe('[Smith]');
  });

  it.each([
    { text: 'Smith et al. 2020', want: 'Smith et al.…' },
    { text: 'corto', want: 'corto' },
    { text: '14 caracteres!', want: '14 caracteres!' },
  ])('shortTag $text', ({ text, want }) => expect(shortTag(text)).toBe(want));
});
