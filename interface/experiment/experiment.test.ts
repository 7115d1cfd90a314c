import '../app/storeForTests.testkit';
import { describe, expect, it } from 'vitest';
import type { Analysis, AnalysisImage } from '../projects/types';
import { useAppStore } from '../ground/store';
import { extractEdits } from './ExtractFromNameDialog';
import { addField, removeField, renameField } from './fields';
import { fillDown, pasteEdits } from './gridModel';
import { importEdits, planImport, type ImportPlan } from './importMeta';
import { runImport } from './ImportMetaDialog';
import { applyMetaEdits, applyMetaEditsWithUndo } from './metaEdits';
import { defaultPattern, fieldsFromName, patternFields } from './nameFields';
import { detectSeparator, parseDelimited } from './delimited';
import { signedInStore } from './testRig.testkit';

describe('delimited text', () => {
  it.each([
    ['a\tb;c,d', '\t'],
    ['a;b;c', ';'],
    ['a,b,c', ','],
    ['a;b,c', ';'],
    ['a;b,c,d', ','],
    ['abc', ','],
    ['"x;y",z,w', ','],
  ])('first line %j → separator %j', (line, sep) => expect(detectSeparator(line)).toBe(sep));

  it.each([
    {
      name: 'quoted separator and doubled quotes',
      text: 'Archivo;Condición\n"a;b.png";"dijo ""hola"""',
      rows: [
        ['Archivo', 'Condición'],
        ['a;b.png', 'dijo "hola"'],
      ],
    },
    {
      name: 'line break inside quotes',
      text: 'a,"x\ny"\nb,c',
      rows: [
        ['a', 'x\ny'],
        ['b', 'c'],
      ],
    },
    { name: 'CR, LF and CR LF each end one row', text: 'a\rb\nc\r\nd', rows: [['a'], ['b'], ['c'], ['d']] },
    {
      name: 'blank rows dropped, final break ignored',
      text: 'a,b\n , \n\nc,d\n',
      rows: [
        ['a', 'b'],
        ['c', 'd'],
      ],
    },
    { name: 'a quote inside a cell is text', text: 'a"b,c', rows: [['a"b', 'c']] },
    {
      name: 'empty trailing cell kept',
      text: 'a,\nb,c',
      rows: [
        ['a', ''],
        ['b', 'c'],
      ],
    },
    {
      name: 'tabs from a spreadsheet',
      text: 'x\ty\n1\t2',
      rows: [
        ['x', 'y'],
        ['1', '2'],
      ],
    },
  ])('$name', ({ text, rows }) => expect(parseDelimited(text)).toEqual(rows));
});

describe('values from file names', () => {
  const fields = ['Condición', 'Réplica', 'Tiempo', 'Línea celular'];
  it.each([
    { name: 'Ctrl-R1.003.tif', pattern: '{Condición}_{Réplica}_{*}', out: { Condición: 'Ctrl', Réplica: 'R1' } },
    { name: 'tratado_r2_24h.png', pattern: '{condición} {*} {TIEMPO}', out: { Condición: 'tratado', Tiempo: '24h' } },
    { name: 'a_b.png', pattern: '{*}_{Réplica}_{Tiempo}', out: { Réplica: 'b' } },
    { name: 'a__b--c.png', pattern: '{Condición}_{Réplica}_{Tiempo}', out: { Condición: 'a', Réplica: 'b', Tiempo: 'c' } },
    { name: 'x_y.png', pattern: 'foto_{Desconocido}', out: {} },
    { name: 'hela_1.png', pattern: '{Línea celular}_{Réplica}', out: {} },
  ])('$pattern on $name', ({ name, pattern, out }) => expect({ ...fieldsFromName(name, pattern, fields) }).toEqual(out));

  it('the default pattern takes the first two fields; the fields a pattern uses are found by name', () => {
    expect(defaultPattern(['Condición', 'Réplica', 'Tiempo'])).toBe('{Condición}_{Réplica}_{*}');
    expect(defaultPattern(['Dosis'])).toBe('{Dosis}_{*}');
    expect(patternFields('{tiempo}_{*}_{CONDICIÓN}', fields)).toEqual(['Condición', 'Tiempo']);
  });

  it('extracting keeps stored values unless asked to replace them', () => {
    const images = [img('i1', 'Ctrl_R1.png', { Condición: 'Tratado' }), img('i2', 'KO_R2.png')];
    expect(extractEdits(images, '{Condición}_{Réplica}', fields, false)).toEqual([
      { imageId: 'i1', field: 'Réplica', value: 'R1' },
      { imageId: 'i2', field: 'Condición', value: 'KO' },
      { imageId: 'i2', field: 'Réplica', value: 'R2' },
    ]);
    expect(extractEdits(images, '{Condición}_{Réplica}', fields, true)).toHaveLength(4);
  });
});

function img(id: string, name: string, meta?: Record<string, string>, over: Partial<AnalysisImage> = {}): AnalysisImage {
  return { id, name, width: 10, height: 10, status: 'done', detections: [], ...(meta ? { meta } : {}), ...over };
}

describe('pasting a block and filling down', () => {
  const rowIds = ['r0', 'r1', 'r2', 'r3'];
  const fields = ['A', 'B', 'C'];
  const cells = (edits: { imageId: string; field: string; value: string }[]) => edits.map((e) => `${e.imageId}.${e.field}=${e.value}`);

  it.each([
    {
      name: 'a 3 × 2 block on the second-to-last row and last field keeps what falls inside',
      text: '1\t2\n3\t4\n5\t6\n',
      cursor: { row: 2, col: 2 },
      selected: [],
      out: ['r2.C=1', 'r3.C=3'],
    },
    {
      name: 'one cell over five selected rows fills each',
      text: 'x\r\n',
      cursor: { row: 0, col: 1 },
      selected: ['r0', 'r1', 'r2', 'r3', 'r4'],
      out: ['r0.B=x', 'r1.B=x', 'r2.B=x', 'r3.B=x', 'r4.B=x'],
    },
    { name: 'one cell with one row selected goes to the cursor', text: 'x', cursor: { row: 1, col: 0 }, selected: ['r3'], out: ['r1.A=x'] },
    {
      name: 'a blank row inside the block keeps the rows below in place',
      text: 'a\n\nc',
      cursor: { row: 0, col: 0 },
      selected: [],
      out: ['r0.A=a', 'r1.A=', 'r2.A=c'],
    },
    { name: 'empty text pastes nothing', text: '', cursor: { row: 0, col: 0 }, selected: [], out: [] },
  ])('$name', ({ text, cursor, selected, out }) => expect(cells(pasteEdits(text, rowIds, fields, cursor, selected))).toEqual(out));

  it('fills down from the first selected row, or from the row above; not on the first row', () => {
    const rows = [img('r0', 'a', { A: 'uno' }), img('r1', 'b'), img('r2', 'c', { A: 'tres' })];
    expect(fillDown(rows, fields, { row: 0, col: 0 }, ['r0', 'r2'])).toEqual({
      kind: 'many',
      field: 'A',
      value: 'uno',
      edits: [{ imageId: 'r2', field: 'A', value: 'uno' }],
    });
    expect(fillDown(rows, fields, { row: 1, col: 0 }, [])).toEqual({ kind: 'one', edits: [{ imageId: 'r1', field: 'A', value: 'uno' }] });
    expect(fillDown(rows, fields, { row: 0, col: 0 }, ['r0'])).toBeNull();
  });
});

describe('importing a file', () => {
  const images = [img('i1', 'campo_1.png'), img('i2', 'campo_2.tif'), img('i3', 'Campo 3.PNG'), img('i4', 'x.y.png')];
  const fields = ['Condición', 'Réplica', 'Tiempo'];

  it('matches rows by name with or without extension, maps headers ignoring case and adds new fields once', () => {
    const text =
      '\uFEFFArchivo;condición;Lote;Estado;lote;LOTE;Pocillo;\ncampo_1.png;Ctrl;L1;ok;;;B02;\ncampo_2;KO;L2\ncampo 3.png;KO\nX.Y;Ctrl\notra.png;Ctrl\n';
    const plan = planImport(text, images, fields) as ImportPlan;
    expect(plan.fileHeader).toBe('Archivo');
    expect(plan.columns.map((c) => `${c.header}>${c.field}${c.isNew ? '*' : ''}`)).toEqual([
      'condición>Condición',
      'Lote>Lote*',
      'lote>Lote*',
      'LOTE>Lote*',
    ]);
    expect(plan.newFields).toEqual(['Lote']);
    expect(plan.matched.map((m) => m.imageId)).toEqual(['i1', 'i2', 'i3', 'i4']);
    expect(plan.unmatched).toEqual(['otra.png']);
  });

  it.each([
    { name: 'no data rows', text: 'Archivo;Condición\n', out: { error: 'El archivo no tiene filas de datos (la primera fila son los títulos).' } },
    { name: 'a file header anywhere', text: 'Condición,Nombre\nCtrl,campo_1', out: expect.objectContaining({ fileHeader: 'Nombre', fileIndex: 1 }) },
    { name: 'no header names a file', text: 'a,Condición\ncampo_1,Ctrl', out: expect.objectContaining({ fileHeader: null, fileIndex: 0 }) },
  ])('$name', ({ text, out }) => expect(planImport(text, images, fields)).toEqual(out));

  it('an empty cell is an edit to empty, as is a cell missing at the end of a short row', () => {
    const plan = planImport('Archivo,Condición,Réplica\ncampo_1,,R1\ncampo_2,KO', images, fields) as ImportPlan;
    expect(importEdits(plan)).toEqual([
      { imageId: 'i1', field: 'Condición', value: '' },
      { imageId: 'i1', field: 'Réplica', value: 'R1' },
      { imageId: 'i2', field: 'Condición', value: 'KO' },
      { imageId: 'i2', field: 'Réplica', value: '' },
    ]);
  });
});

const rig = (analyses: Partial<Analysis>[], metaFields?: string[]) => signedInStore(analyses, metaFields ? { metaFields } : {});

const trail = (a: Analysis) => (a.audit ?? []).map((e) => `${e.imageId} ${e.from} → ${e.to}`);

describe('edits, audit and undo', () => {
  it('writes trimmed values, deletes blanks, audits each change once, and undoes through the audit too', () => {
    const { get, p } = rig([{ images: [img('i1', 'a.png', { Condición: 'Ctrl' }), img('i2', 'b.png')] }]);
    const n = applyMetaEditsWithUndo(
      get,
      'a_1',
      [
        { imageId: 'i1', field: 'Condición', value: '   ' },
        { imageId: 'i2', field: 'Condición', value: ' KO ' },
        { imageId: 'i2', field: 'Condición', value: 'KO' },
        { imageId: 'i9', field: 'Condición', value: 'x' },
      ],
      (k) => `hecho ${k}`,
    );
    expect(n).toBe(2);
    expect(p().analyses[0].images.map((i) => i.meta ?? null)).toEqual([null, { Condición: 'KO' }]);
    expect(trail(p().analyses[0])).toEqual(['i1 Condición: Ctrl → Condición: —', 'i2 Condición: — → Condición: KO']);
    const toast = get().toasts.at(-1)!;
    expect(toast.text).toBe('hecho 2');
    toast.action!.run();
    expect(p().analyses[0].images.map((i) => i.meta ?? null)).toEqual([{ Condición: 'Ctrl' }, null]);
    expect(trail(p().analyses[0])).toHaveLength(4);
    expect(applyMetaEditsWithUndo(get, 'a_1', [{ imageId: 'i1', field: 'Condición', value: 'Ctrl' }], () => 'x')).toBe(0);
    expect(get().toasts.at(-1)!.text).toBe('No hubo cambios');
  });

  it('a field named like an object key holds a value like any other', () => {
    const { get, p } = rig([{ images: [img('i1', 'a.png')] }]);
    applyMetaEdits(get, 'a_1', [
      { imageId: 'i1', field: '__proto__', value: 'v' },
      { imageId: 'i1', field: 'constructor', value: 'w' },
    ]);
    expect(JSON.parse(JSON.stringify(p().analyses[0].images[0].meta))).toEqual(JSON.parse('{"__proto__":"v","constructor":"w"}'));
  });

  it('a locked analysis takes no edit, and an undo after locking is refused', () => {
    const { get, p, store } = rig([{ images: [img('i1', 'a.png')] }]);
    applyMetaEditsWithUndo(get, 'a_1', [{ imageId: 'i1', field: 'Tiempo', value: '24 h' }], () => 'ok');
    const undo = get().toasts.at(-1)!.action!;
    store.setState({ project: { ...p(), analyses: p().analyses.map((a) => ({ ...a, locked: { at: 1, by: 'x' } })) } });
    expect(applyMetaEdits(get, 'a_1', [{ imageId: 'i1', field: 'Tiempo', value: '48 h' }])).toBe(0);
    undo.run();
    expect(get().toasts.at(-1)!.text).toBe('No se pudo deshacer: el análisis ya no se puede editar');
    expect(p().analyses[0].images[0].meta).toEqual({ Tiempo: '24 h' });
  });
});

describe('fields of the project', () => {
  it('adding refuses a name taken in another letter case; the first change writes the defaults', () => {
    const { get, p } = rig([]);
    expect(addField(get, ' réplica ')).toBe(false);
    expect(get().toasts.at(-1)!.text).toBe('Ya existe un campo «réplica»');
    expect(addField(get, ' Dosis ')).toBe(true);
    expect(p().metaFields).toEqual(['Condición', 'Réplica', 'Tiempo', 'Dosis']);
  });

  it('renaming moves values in open analyses and is refused while a locked analysis has values in the field', () => {
    const open = { images: [img('i1', 'a.png', { Condición: 'Ctrl' })] };
    const lockedEmpty = { name: 'Cerrado', locked: { at: 1, by: 'x' }, images: [img('i2', 'b.png', { Tiempo: '1 h' })] };
    const { get, p } = rig([open, lockedEmpty]);
    expect(renameField(get, 'Condición', 'Grupo')).toBe(true);
    expect(p().metaFields).toEqual(['Grupo', 'Réplica', 'Tiempo']);
    expect(p().analyses[0].images[0].meta).toEqual({ Grupo: 'Ctrl' });
    expect(renameField(get, 'Tiempo', 'Hora')).toBe(false);
    expect(get().toasts.at(-1)!.text).toBe(
      'No se puede renombrar «Tiempo»: el análisis bloqueado «Cerrado» tiene datos en ese campo y no se pueden modificar. Podés agregar un campo nuevo para los análisis abiertos.',
    );
    expect(renameField(get, 'Grupo', 'réplica')).toBe(false);
  });

  it('removing a field audits every value it deletes in open analyses and leaves locked ones alone', () => {
    const { get, p } = rig(
      [
        { images: [img('i1', 'a.png', { Dosis: '10', Tiempo: '1 h' }), img('i2', 'b.png')] },
        { locked: { at: 1, by: 'x' }, images: [img('i3', 'c.png', { Dosis: '5' })] },
      ],
      ['Dosis'],
    );
    removeField(get, 'Dosis');
    expect(p().metaFields).toEqual([]);
    expect(p().analyses[0].images[0].meta).toEqual({ Tiempo: '1 h' });
    expect(trail(p().analyses[0])).toEqual(['i1 Dosis: 10 → Dosis: —']);
    expect(p().analyses[0].audit![0]).toMatchObject({ action: 'meta', user: 'ana@lab.org' });
    expect(p().analyses[1].images[0].meta).toEqual({ Dosis: '5' });
    expect(p().analyses[1].audit).toBeUndefined();
  });

  it('an import adds its new field after the existing ones and applies the values with one toast', () => {
    const { p } = rig([{ images: [img('i1', 'campo_1.png', { Condición: 'Ctrl' }), img('i2', 'campo_2.png')] }]);
    const store = useAppStore;
    const saved = store.getState();
    try {
      store.setState({ project: p(), user: { email: 'ana@lab.org' } as never, toasts: [] });
      const plan = planImport('Archivo;Condición;Lote\ncampo_1;;L1\ncampo_2.png;KO;L2\nfalta;x;y', store.getState().project!.analyses[0].images, [
        'Condición',
        'Réplica',
        'Tiempo',
      ]) as ImportPlan;
      expect(runImport('a_1', plan)).toBe(2);
      const after = store.getState().project!;
      expect(after.metaFields).toEqual(['Condición', 'Réplica', 'Tiempo', 'Lote']);
      // The blank Condición of campo_1 clears the value it had.
      expect(after.analyses[0].images.map((i) => i.meta)).toEqual([{ Lote: 'L1' }, { Condición: 'KO', Lote: 'L2' }]);
      expect(store.getState().toasts.at(-1)!.text).toBe('Se importaron datos de 2 imágenes · 1 fila sin imagen');
    } finally {
      store.setState(saved, true);
    }
  });
});
