import { strFromU8, unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import type { Project } from '../../projects/types';
import { summarizeAnalysis } from '../summary/summary';
import { buildCsv } from './csv';
import { fixtureAnalysis, fixtureProject, type FixtureOptions } from './exportFixtures.testkit';
import { perImageTable, runSettingsRows, traceTable } from './tables';
import { buildWorkbook } from './workbook';
import { auditTable, costTable, groupsTable } from './workbookSheets';

const NOW = Date.UTC(2026, 5, 7, 12, 30);

function setup(options: FixtureOptions = {}, change?: (p: Project) => void) {
  const project = fixtureProject(options);
  change?.(project);
  const summary = summarizeAnalysis(project.analyses[0], project.labels);
  return { project, summary };
}

function sheetNames(bytes: Uint8Array): string[] {
  const xml = strFromU8(unzipSync(bytes)['xl/workbook.xml']);
  return [...xml.matchAll(/<sheet name="([^"]*)"/g)].map((m) => m[1]);
}

describe('the CSV file', () => {
  it('is UTF-8 with a byte order mark, semicolons and CR LF after every row', () => {
    const { project, summary } = setup({ images: 2, perImage: 4 });
    const bytes = buildCsv(summary, project);
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    const text = new TextDecoder().decode(bytes.slice(3));
    const lines = text.split('\r\n');
    expect(lines.at(-1)).toBe('');
    expect(text.replace(/\r\n/g, '')).not.toMatch(/[\r\n]/);
    expect(lines.slice(0, -1).map((l) => l.split(';')[0])).toEqual(['Imagen', 'campo_1.png', 'campo_2.png', 'Total', 'Promedio', 'Desvío']);
    expect(lines[0]).toBe('Imagen;Vivas;Muertas;Total');
  });

  it('has calibration columns only with a calibrated image, and three empty cells for the others', () => {
    const plain = setup({ images: 2 });
    expect(perImageTable(plain.summary, plain.project)[0]).not.toContain('µm/px');
    const one = setup({ images: 3 }, (p) => {
      p.analyses[0].images[1].pixelSizeUm = 0.5;
    });
    const table = perImageTable(one.summary, one.project);
    expect(table[0].slice(-3)).toEqual(['µm/px', 'Densidad (cél/mm²)', 'Diámetro medio (µm)']);
    expect(table.slice(1, 4).map((row) => row.slice(-3))).toEqual([
      [null, null, null],
      [0.5, expect.any(Number), expect.any(Number)],
      [null, null, null],
    ]);
    expect(table.at(-3)!.slice(-3)).toEqual([null, null, null]);
  });

  it('has metadata columns only for fields some image fills, after a well column', () => {
    const { project, summary } = setup({ images: 2, meta: true }, (p) => {
      p.analyses[0].images[0].well = 'A01';
    });
    const table = perImageTable(summary, project);
    expect(table[0].slice(0, 4)).toEqual(['Imagen', 'Pocillo', 'Condición', 'Réplica']);
    expect(table[2].slice(0, 4)).toEqual(['campo_2.png', '', 'Tratado', 1]);
    expect(table.at(-1)!.slice(0, 4)).toEqual(['Desvío', null, null, null]);
  });
});

describe('the traceability rows', () => {
  it('write the year of every date and the run settings', () => {
    const { project, summary } = setup();
    const rows = Object.fromEntries(traceTable(project, summary, { prices: {}, now: NOW }).map(([k, v]) => [k, v]));
    expect(rows['Fecha']).toMatch(/2026/);
    expect(rows['Exportado']).toMatch(/2026/);
    expect(rows['Proveedor']).toBe('Google Gemini');
    expect(rows['Mosaicos']).toBe('Automático, 1536 px, superposición 15 %');
    expect(rows['Prompt: lógica y reglas']).toBe('Contar solo células enteras');
    expect(rows['Costo estimado (USD)']).toBe(2.5194);
  });

  it.each([
    { name: 'none', issues: undefined, errors: 0, warned: 0 },
    {
      name: 'an image counted short by its answer',
      issues: ['La respuesta trajo 11 detecciones con una etiqueta desconocida: no se cuentan.'],
      errors: 0,
      warned: 1,
    },
  ])('count the images with errors and with issues apart: $name', ({ issues, warned }) => {
    const { project, summary } = setup({}, (p) => {
      if (issues) p.analyses[0].images[0].issues = issues;
    });
    const rows = Object.fromEntries(traceTable(project, summary, { prices: {}, now: NOW }));
    expect(rows['Imágenes con avisos']).toBe(warned);
    expect(summary.quality.issueImages.map((i) => i.issues)).toEqual(issues ? [issues] : []);
  });

  it('report the money the runner summed call by call, not the usage at a price changed since', () => {
    const { project, summary } = setup();
    summary.analysis.spentUsd = 0.42;
    const trace = Object.fromEntries(traceTable(project, summary, { prices: {}, now: NOW }));
    expect(trace['Costo estimado (USD)']).toBe(0.42);
    expect(costTable(summary, { prices: {}, now: NOW })[3]).toEqual(['Total', expect.any(Number), null, 0.42]);
  });

  it('say "Precio desconocido" and leave the cost cells empty when no price is known', () => {
    const { project, summary } = setup({}, (p) => {
      delete p.analyses[0].price;
      p.analyses[0].model = 'modelo-sin-precio';
    });
    summary.trace.model = 'modelo-sin-precio';
    const trace = Object.fromEntries(traceTable(project, summary, { prices: {}, now: NOW }));
    expect(trace['Costo estimado (USD)']).toBe('Precio desconocido');
    const cost = costTable(summary, { prices: {}, now: NOW });
    expect(cost.slice(1, 5).map((r) => r[3])).toEqual([null, null, null, null]);
    expect(cost.at(-1)).toEqual(['Precio desconocido: cargalo en Configuración → Precios de los modelos.']);
    const overridden = costTable(summary, { prices: { 'modelo-sin-precio': { input: 2, output: 4 } }, now: NOW });
    expect(overridden.at(-1)).toEqual(['Precio actual del modelo (el análisis no guardó el suyo).']);
    expect(overridden[1]).toEqual(['Entrada', 1_234_567, 2, 2.4691]);
  });

  it.each([
    { mode: 'local' as const, out: ['Modo de detección', 'Cellpose'] },
    {
      mode: 'hybrid' as const,
      out: ['Modo de detección', 'Mosaicos', 'Ajustes de imagen enviados a la IA', 'Cellpose', 'Prompt: de qué se trata', 'Prompt: lógica y reglas'],
    },
  ])('run settings of $mode mode', ({ mode, out }) => {
    const analysis = fixtureAnalysis();
    analysis.mode = mode;
    delete analysis.modelsUsed;
    analysis.runConfig = {
      tiling: { mode: 'off', tileSize: 1536, overlap: 0 },
      local: { python: 'python3', model: 'cyto3', diameter: 0, useGpu: false, verified: '3.1' },
    };
    const rows = runSettingsRows(analysis);
    expect(rows.map(([k]) => k)).toEqual(out);
    expect(Object.fromEntries(rows)['Cellpose']).toBe('cyto3 (versión 3.1), diámetro automático');
  });
});

describe('the workbook', () => {
  it('has the five sheets when nothing else applies', async () => {
    const { project, summary } = setup({ images: 2 });
    expect(sheetNames(await buildWorkbook(project, summary, { prices: {}, now: NOW }))).toEqual([
      'Resumen',
      'Por imagen',
      'Detecciones',
      'Trazabilidad',
      'Costo',
    ]);
  });

  it('has all nine sheets in order when their data exists', async () => {
    const { project, summary } = setup({ images: 4, meta: true, audit: true, reference: true, pixelSizeUm: 0.4 });
    expect(sheetNames(await buildWorkbook(project, summary, { prices: {}, now: NOW }))).toEqual([
      'Resumen',
      'Por imagen',
      'Detecciones',
      'Tamaño',
      'Trazabilidad',
      'Costo',
      'Auditoría',
      'Grupos',
      'Precisión',
    ]);
  });

  it('continues the detections on more sheets past the row limit and says so on the first sheet', async () => {
    const { project, summary } = setup({ images: 3, perImage: 10 });
    const bytes = await buildWorkbook(project, summary, { prices: {}, now: NOW, maxSheetRows: 11 });
    const live = summary.total;
    const sheets = Math.ceil(live / 10);
    expect(sheetNames(bytes).slice(2, 2 + sheets)).toEqual(['Detecciones', ...Array.from({ length: sheets - 1 }, (_, i) => `Detecciones ${i + 2}`)]);
    const strings = strFromU8(unzipSync(bytes)['xl/sharedStrings.xml']);
    expect(strings).toContain(`Las ${live} detecciones ocupan ${sheets} hojas (Detecciones, Detecciones 2`);
  });

  it('reports progress image by image', async () => {
    const { project, summary } = setup({ images: 3 });
    const seen: string[] = [];
    await buildWorkbook(project, summary, { prices: {}, now: NOW, onProgress: (d, t) => seen.push(`${d}/${t}`) });
    expect(seen).toEqual(['0/3', '1/3', '2/3', '3/3']);
  });

  it('sorts the audit by time, names images that still exist and closes with the lock', () => {
    const { summary } = setup({ audit: true });
    const table = auditTable(summary)!;
    expect(table.slice(1).map((r) => [r[2], r[3]])).toEqual([
      ['Borró detección', 'img_gone'],
      ['Cambió etiqueta', 'campo_1.png'],
      ['Cerró el análisis', null],
    ]);
    expect(table[1][0]).toMatch(/^02\/03\/2026/);
  });

  it.each([
    {
      name: 'equal groups with different means',
      values: [
        [5, 5],
        [7, 7],
      ],
      test: ['t = –', 'gl = –', 0],
    },
    {
      name: 'equal groups with equal means',
      values: [
        [5, 5],
        [5, 5],
      ],
      test: ['t = –', 'gl = –', 1],
    },
    {
      name: 'a small p is kept whole, never rounded to 0',
      values: [
        [1, 2, 3, 1, 2],
        [40, 41, 42, 40, 41],
      ],
      test: [73.703, 8, expect.closeTo(1.2795e-12, 15)],
    },
    {
      name: 'two ordinary groups',
      values: [
        [1, 2, 3],
        [4, 5, 6],
      ],
      test: [3.674, 4, expect.closeTo(0.0213, 4)],
    },
  ])('Grupos: $name', ({ values, test }) => {
    const images = values.flatMap((group, g) =>
      group.map((n, k) => ({
        id: `img_${g}${k}`,
        name: `i${g}${k}.png`,
        width: 100,
        height: 100,
        status: 'done' as const,
        meta: { Condición: g === 0 ? 'A' : 'B' },
        detections: Array.from({ length: n }, (_, j) => ({ ...fixtureAnalysis().images[0].detections[1], id: `d${g}${k}${j}`, deleted: false })),
      })),
    );
    const { project, summary } = setup({}, (p) => {
      p.analyses[0].images = images;
    });
    const table = groupsTable(summary, project)!;
    expect(table[0].slice(0, 5)).toEqual(['Condición', 'n (imágenes)', 'Total: media', 'Total: DE', 'Total: EEM']);
    const testRow = table.at(-2)!;
    expect(testRow[0]).toBe('t de Welch (total, B vs A)');
    // Numbers carry a format that words them; what cannot be computed is a text.
    expect(testRow.slice(2).map((c) => (c !== null && typeof c === 'object' ? c.value : c))).toEqual(test);
  });
});
