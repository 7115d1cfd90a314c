// @vitest-environment node
// The workbook and the CSV opened by the programs people open them in: openpyxl and
// LibreOffice Calc.
// In CI a missing program fails the suite (scripts/setup installs them), and so it does under
// scripts/test; elsewhere its checks are skipped (realTools.testkit.ts).

import { beforeAll, expect, it } from 'vitest';
import type { Table } from './cells';
import { buildCsv } from './csv';
import { fixtureProject } from './exportFixtures.testkit';
import { NOW, SLOW, fullAnalysis, labAnalysis, scratchFolder, withTools } from './realTools.testkit';
import { summarizeAnalysis } from '../summary/summary';
import { perImageTable, summaryTable } from './tables';
import { type CalcSheets, type WorkbookSheet, calcRead, readCsv, readWorkbook, readWorkbooks } from './toolChecks.testkit';
import { buildWorkbook } from './workbook';

const write = scratchFolder();

const column = (rows: (string | number | null)[][], name: string) => {
  const c = rows[0].indexOf(name);
  expect(c, name).toBeGreaterThan(0);
  return rows.map((row) => row[c]);
};

const describeColumn = (values: (string | number | null)[]) => {
  const v = values.filter((x): x is number => typeof x === 'number');
  const mean = v.reduce((a, b) => a + b, 0) / v.length;
  return { mean, sd: Math.sqrt(v.reduce((a, b) => a + (b - mean) ** 2, 0) / (v.length - 1)) };
};

const asText = (table: Table) => table.map((row) => row.map((c) => (c === null ? '' : String(c))));

// LibreOffice starts once for every file it reads here, and openpyxl once for the workbooks.
withTools(['openpyxl', 'libreoffice'], 'the workbook and the CSV in openpyxl and LibreOffice Calc', () => {
  const full = fullAnalysis();
  const split = { project: fixtureProject({ images: 4, perImage: 30 }) } as ReturnType<typeof fullAnalysis>;
  split.summary = summarizeAnalysis(split.project.analyses[0], split.project.labels);
  const lab = labAnalysis();
  let books: WorkbookSheet[][] = [];
  let calc: CalcSheets[] = [];
  let csvImports: WorkbookSheet[][] = [];
  // The last is the import dialog's own default: tab, comma and semicolon.
  const SEPARATORS = ['59', '44/59', '9/44/59'] as const;

  beforeAll(async () => {
    const informe = write('informe.xlsx', await buildWorkbook(full.project, full.summary, { prices: {}, now: NOW }));
    const dividido = write('dividido.xlsx', await buildWorkbook(split.project, split.summary, { prices: {}, now: NOW, maxSheetRows: 41 }));
    const csv = write('conteo-lab.csv', buildCsv(lab.summary, lab.project));
    books = readWorkbooks([informe, dividido]);
    const read = calcRead([
      { workbook: informe },
      { workbook: dividido },
      { workbook: informe, shown: true },
      ...SEPARATORS.map((separators) => ({ csv, separators })),
    ]);
    calc = read.slice(0, 3) as CalcSheets[];
    csvImports = read.slice(3) as WorkbookSheet[][];
  }, SLOW);

  it('has the nine sheets, the widths, numeric and text cells, and the same numbers in both', () => {
    const { project, summary } = full;
    const sheets = books[0];
    const names = ['Resumen', 'Por imagen', 'Detecciones', 'Tamaño', 'Trazabilidad', 'Costo', 'Auditoría', 'Grupos', 'Precisión'];
    expect(sheets.map((s) => s.name)).toEqual(names);
    const sheet = (name: string) => sheets.find((s) => s.name === name)!;
    expect(sheet('Resumen').widths).toMatchObject({ A: 22, B: 10, C: 12, D: 20, E: 10, F: 20 });
    expect(sheet('Trazabilidad').widths).toMatchObject({ A: 26, B: 40 });

    const values = (name: string) => sheet(name).rows.map((row) => row.map((c) => c.value));
    const resumen = summaryTable(summary);
    expect(values('Resumen')).toEqual(resumen);
    expect(values('Por imagen')).toEqual(perImageTable(summary, project));
    const detections = sheet('Detecciones').rows;
    expect(detections).toHaveLength(1 + summary.total);
    expect(detections[1].map((c) => c.type)).toEqual(['s', 'n', 's', 's', 'n', 'n', 'n', 'n', 's', 's', 'n', 'n', 'n', 'n', 'n']);
    // A name that reads like a formula stays a text cell.
    expect(detections[1][0]).toMatchObject({ value: '=HYPERLINK("http://x";"y").png', type: 's' });
    // The empty row before the cost note is kept.
    const cost = values('Costo');
    expect(cost.at(-2)!.every((v) => v === null)).toBe(true);

    expect([...calc[0].keys()].sort()).toEqual([...names].sort());
    expect(calc[0].get('Resumen')).toEqual(asText(resumen));
    expect(calc[0].get('Detecciones')).toHaveLength(1 + summary.total);
    expect(calc[0].get('Por imagen')!.at(-3)).toEqual(asText(perImageTable(summary, project)).at(-3));
  });

  it("shows the groups' test in the decimals of the Calc that opens it (en-US)", () => {
    const test = calc[2].get('Grupos')!.find((row) => row[0].startsWith('t de Welch'))!;
    expect(test.slice(2, 5)).toEqual([expect.stringMatching(/^t = -?\d+\.\d{3}$/), expect.stringMatching(/^gl = \d+(\.\d)?$/), 'p < 0.001']);
  });

  it('continues the detections on more sheets that both programs read whole', () => {
    const { summary } = split;
    const sheets = books[1].filter((s) => s.name.startsWith('Detecciones'));
    expect(sheets.map((s) => s.name)).toEqual(['Detecciones', 'Detecciones 2', 'Detecciones 3']);
    expect(sheets.reduce((n, s) => n + s.rows.length - 1, 0)).toBe(summary.total);
    expect(calc[1].get('Detecciones 3')!.length - 1).toBe(summary.total - 80);
  });

  it('keeps every cell in its column with semicolon, with comma and semicolon, and with tab too as separators', () => {
    const { project, summary } = lab;
    const table = perImageTable(summary, project);
    expect(table[0]).toContain('Muertas, apoptóticas');
    SEPARATORS.forEach((separators, i) => {
      const [sheet] = csvImports[i];
      expect(
        sheet.rows.map((row) => row.map((c) => c.value)),
        separators,
      ).toEqual(table);
    });
  });
});

withTools(['openpyxl'], 'the workbook of a lab in openpyxl', () => {
  it('footer and sizes describe every cell counted; the test figures are numbers with formats', async () => {
    const { project, summary } = labAnalysis();
    const sheets = readWorkbook(write('laboratorio.xlsx', await buildWorkbook(project, summary, { prices: {}, now: NOW })));
    const values = (name: string) => sheets.find((s) => s.name === name)!.rows.map((row) => row.map((c) => c.value));

    // "Promedio" and "Desvío" under a column are the mean and SD of the rounded cells above, within their rounding.
    const perImage = values('Por imagen');
    for (const name of ['Densidad (cél/mm²)', 'Diámetro medio (µm)']) {
      const cells = column(perImage, name);
      const above = describeColumn(cells.slice(1, -3));
      const [mean, sd] = cells.slice(-2) as number[];
      expect(Math.abs(mean - above.mean), `${name} Promedio ${mean} vs ${above.mean}`).toBeLessThanOrEqual(0.1);
      expect(Math.abs(sd - above.sd), `${name} Desvío ${sd} vs ${above.sd}`).toBeLessThanOrEqual(0.1);
    }

    // The cell of the deleted label is sized under "Sin etiqueta", and the total counts every cell.
    const size = values('Tamaño');
    const n = new Map(size.map((row) => [row[0], row[1]]));
    expect(n.get('Sin etiqueta')).toBe(1);
    expect(n.get('Total')).toBe(summary.total);

    const groups = sheets.find((s) => s.name === 'Grupos')!.rows;
    const test = groups.find((row) => String(row[0].value).startsWith('t de Welch'))!;
    expect(test[0].value).toBe('t de Welch (total, TNF-α 10 ng/mL vs Control)');
    expect(test.slice(2, 5).map((c) => [c.type, c.format])).toEqual([
      ['n', '"t = "0.000;"t = -"0.000'],
      ['n', '"gl = "General'],
      ['n', '[<0.001]"p < "0.00"1";[<0.1]"p = "0.000;"p = "0.00'],
    ]);

    // Numbers typed in the fields are numbers; other values stay texts.
    const byField = (name: string) => column(perImage, name).slice(1, 1 + summary.rows.length);
    expect(byField('Réplica')).toEqual([1, 2, 3, 4]);
    expect(byField('Dosis')).toEqual([15.3, 15.3, 15.3, 15.3]);
    expect(byField('Tiempo')).toEqual(['24 h', '24 h', '24 h', '24 h']);
  });
});

withTools(['openpyxl'], 'the CSV in Python', () => {
  it('reads back as the per-image table, with formulas guarded', () => {
    const { project, summary } = fullAnalysis();
    const rows = readCsv(write('conteo.csv', buildCsv(summary, project)));
    const table = perImageTable(summary, project).map((row) =>
      row.map((c) => (c === null ? '' : typeof c === 'number' ? String(c).replace('.', ',') : c.startsWith('=') ? `'${c}` : c)),
    );
    expect(rows).toEqual(table);
    expect(rows[1][0]).toBe(`'=HYPERLINK("http://x";"y").png`);
    expect(rows[2][0]).toBe('célula;2.tif');
  });
});
