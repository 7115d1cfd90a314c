import { describe, expect, it } from 'vitest';
import { inlinePieces, parseMarkdown, splitTableRow } from './markdownBlocks';

describe('parseMarkdown', () => {
  it('reads the blocks of the notes file', () => {
    const text = [
      '# Proyecto',
      '',
      '> Documento de contexto',
      '## Notas',
      'línea uno',
      'línea dos',
      '- item',
      '',
      '### Etiquetas',
      '| Etiqueta | Criterio |',
      '|---|:--:|',
      '| A\\|B | x |',
      '- uno',
      '- dos',
    ].join('\n');
    expect(parseMarkdown(text)).toEqual([
      { kind: 'heading', level: 1, text: 'Proyecto' },
      { kind: 'quote', text: 'Documento de contexto' },
      { kind: 'heading', level: 2, text: 'Notas' },
      { kind: 'paragraph', lines: ['línea uno', 'línea dos'] },
      { kind: 'list', items: ['item'] },
      { kind: 'heading', level: 3, text: 'Etiquetas' },
      { kind: 'table', header: ['Etiqueta', 'Criterio'], rows: [['A|B', 'x']] },
      { kind: 'list', items: ['uno', 'dos'] },
    ]);
  });

  it.each([
    { name: '">" and a digit', text: '>1 x\nsigue', want: [{ kind: 'paragraph', lines: ['>1 x', 'sigue'] }] },
    { name: '"#" and a digit', text: '#3 lote', want: [{ kind: 'paragraph', lines: ['#3 lote'] }] },
    {
      name: 'a paragraph stops at a line that starts a block',
      text: 'texto\n#3 lote',
      want: [
        { kind: 'paragraph', lines: ['texto'] },
        { kind: 'paragraph', lines: ['#3 lote'] },
      ],
    },
    { name: 'a table of separators only', text: '|---|\n| :-: |', want: [] },
  ])('note lines: $name', ({ text, want }) => expect(parseMarkdown(text)).toEqual(want));
});

describe('inline text', () => {
  it.each([
    {
      text: 'una **negrita** acá',
      want: [
        { kind: 'text', text: 'una ' },
        { kind: 'bold', text: 'negrita' },
        { kind: 'text', text: ' acá' },
      ],
    },
    { text: '_sin completar_', want: [{ kind: 'italic', text: 'sin completar' }] },
    { text: 'nombre_de_archivo_x', want: [{ kind: 'text', text: 'nombre_de_archivo_x' }] },
    { text: '**** y __', want: [{ kind: 'text', text: '**** y __' }] },
    { text: '<img src=x onerror=alert(1)>', want: [{ kind: 'text', text: '<img src=x onerror=alert(1)>' }] },
  ])('$text', ({ text, want }) => expect(inlinePieces(text)).toEqual(want));

  it('splits table rows at pipes that are not escaped', () => {
    expect(splitTableRow('| a \\| b |  c | ')).toEqual(['a | b', 'c']);
  });
});
