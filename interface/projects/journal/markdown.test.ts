import { describe, expect, it } from 'vitest';
import { marks } from '../testProject.testkit';
import type { ProjectDocument } from '../types';
import { analysis, det, image, MUERTA, project, VIVA } from './fixtures.testkit';
import { buildPromptContext, correctionLessons } from './lessons';
import { contextMarkdown } from './markdown';
import { documentCitation, formatJournalTime, formatShortDate, markdownCell } from './texts';

const T0 = new Date(2026, 2, 5, 9, 30).getTime();
const T1 = new Date(2026, 2, 6, 0, 5).getTime();

const read: ProjectDocument = {
  id: 'doc_1',
  name: 'paper.pdf',
  sizeBytes: 1,
  addedAt: 0,
  status: 'done',
  extraction: {
    title: 'Trypan blue counts',
    authors: ['van der Berg J', 'Smith J', 'Chen A'],
    year: 2020,
    journal: 'Cytometry',
    doi: '10.1/x',
    items: [],
    provider: 'gemini',
    model: 'gemini-3.8-flash',
    at: 0,
    usage: { calls: 1, inputTokens: 1, outputTokens: 1 },
  },
};

function sample() {
  const done = analysis({
    status: 'done',
    name: 'Lote | 1',
    provider: 'gemini',
    model: 'gemini-3.8-flash',
    promptVersionName: 'v1',
    startedAt: T0,
    locked: { at: T0, by: 'ana@lab.org' },
    images: [
      image(
        'img_a',
        [det('d1'), det('d2', { deleted: true }), det('d3', { labelId: MUERTA.id, aiLabelId: VIVA.id }), det('d4', { source: 'manual' })],
        {
          reference: { complete: true, marks: [{ id: 'ref_1', shape: 'rect', x: 0.1, y: 0.1, w: 0.05, h: 0.05, labelId: VIVA.id }] },
        },
      ),
    ],
  });
  return project({
    name: 'Viabilidad HeLa',
    description: ' Conteo con azul tripán ',
    createdAt: T0,
    updatedAt: T1,
    labels: [{ ...VIVA, name: 'Viva|clara', description: 'Núcleo\n  azul' }, MUERTA],
    trainingImages: [{ id: 'img_t', name: 't.png', width: 1, height: 1, addedAt: 0, marks: marks(VIVA.id, 2) }],
    prompt: {
      about: 'Células HeLa',
      rules: '',
      baseVersionId: 'v_1',
      versions: [{ id: 'v_1', name: 'v1', createdAt: T0, about: 'Células', rules: '' }],
    },
    documents: [read, { ...read, id: 'doc_2', status: 'pending', extraction: undefined }],
    analyses: [done, analysis({ id: 'a_2', name: 'Borrador' })],
    context: {
      notes: ' Las mitosis cuentan como Viva ',
      journal: [
        { id: 'c_1', at: T0, by: 'Ana', text: 'Se creó el proyecto' },
        { id: 'c_2', at: T1, text: 'Cambiamos\n\nel lote', note: true },
      ],
    },
  });
}

describe('contextMarkdown', () => {
  it('writes the whole project', () => {
    const t0 = formatJournalTime(T0);
    const t1 = formatJournalTime(T1);
    const d0 = formatShortDate(T0);
    expect(contextMarkdown(sample())).toBe(
      [
        '# Viabilidad HeLa',
        '',
        `> Documento de contexto de Vireta. Se actualiza solo cada vez que se guarda el proyecto. Las notas del equipo se editan en la app (Contexto); el resto lo genera la app. Última actualización: ${t1}`,
        '',
        '## Notas del equipo',
        '',
        'Las mitosis cuentan como Viva',
        '',
        '## Estado actual',
        '',
        '- **Descripción:** Conteo con azul tripán',
        `- **Creado:** ${d0}`,
        '- **IA:** Gemini 3.8 Flash · IA en la nube',
        '- **Calibración:** sin calibrar (los tamaños se informan en píxeles)',
        '- **Datos por imagen:** Condición, Réplica, Tiempo',
        '- **Entrenamiento:** 1 imagen, 2 células de ejemplo',
        '',
        '### Etiquetas',
        '',
        '| Etiqueta | Criterio | Ejemplos |',
        '|---|---|---|',
        '| Viva\\|clara | Núcleo azul | 2 |',
        '| Muerta | — | 0 |',
        '',
        '### Prompt vigente (versión «v1», con cambios sin guardar)',
        '',
        '**De qué se trata:** Células HeLa',
        '',
        '**Lógica y reglas:**',
        '',
        '_sin completar_',
        '',
        `Versiones guardadas: «v1» (${d0}).`,
        '',
        '### Bibliografía',
        '',
        '- van der Berg et al. (2020). Trypan blue counts. Cytometry doi:10.1/x',
        '',
        '### Análisis',
        '',
        '| Análisis | Fecha | Imágenes | Células | IA | Prompt | Corregido a mano | F1 vs. referencia |',
        '|---|---|---|---|---|---|---|---|',
        `| Lote \\| 1 (bloqueado) | ${d0} | 1/1 | 3 | Gemini 3.8 Flash | v1 | 75,0 % | 0,50 |`,
        '',
        '## Lo que muestran las correcciones',
        '',
        '- La IA marcó como «Viva|clara» 1 célula que era «Muerta».',
        '- Se borró 1 detección de la IA por no ser células válidas (33,3 % de lo que detectó); sobre todo «Viva|clara» (1).',
        '- Se agregó a mano 1 célula que la IA no vio; sobre todo «Viva|clara» (1).',
        '- En «Lote | 1», contra el conteo a mano de 1 imagen: encontró 100,0 % de las células, 66,7 % de lo que marcó no eran células, F1 0,50.',
        '',
        '## Bitácora',
        '',
        `- ${t1} · **Nota:** Cambiamos el lote`,
        `- ${t0} · Ana · Se creó el proyecto`,
        '',
      ].join('\n'),
    );
  });

  it('writes the empty states and an empty list of data fields as nothing', () => {
    const text = contextMarkdown(project({ labels: [], metaFields: [], pixelSizeUm: 0.65 }));
    for (const line of [
      '_Todavía no hay notas._',
      '- **Calibración:** 0.65 µm/píxel',
      '- **Datos por imagen:** ',
      '_Sin etiquetas._',
      '### Prompt vigente',
      '**De qué se trata:** _sin completar_',
      '_Todavía no hay análisis._',
      '_Todavía no hay correcciones ni conteos de referencia._',
      '_Sin entradas todavía._',
    ]) {
      expect(text.split('\n')).toContain(line);
    }
    expect(text).not.toContain('Bibliografía');
    expect(text.endsWith('_Sin entradas todavía._\n')).toBe(true);
  });
});

describe('numbers in the notes file', () => {
  it('writes the example counts of the labels as plain numbers, the training line with formatInt', () => {
    const text = contextMarkdown(
      project({ labels: [VIVA], trainingImages: [{ id: 'img_t', name: 't.png', width: 1, height: 1, addedAt: 0, marks: marks(VIVA.id, 1200) }] }),
    );
    expect(text.split('\n')).toEqual(
      expect.arrayContaining(['- **Entrenamiento:** 1 imagen, 1.200 células de ejemplo', '| Viva | Núcleo azul | 1200 |']),
    );
  });
});

describe('the prompt context', () => {
  it('is empty without notes and corrections', () => {
    expect(buildPromptContext(project({ context: { notes: '  ', journal: [] } }))).toBe('');
  });

  it('joins the notes and the lessons', () => {
    const p = sample();
    expect(buildPromptContext(p)).toBe(
      `Notas del equipo sobre este proyecto:\nLas mitosis cuentan como Viva\n\nLo que mostraron las correcciones de análisis anteriores:\n${correctionLessons(
        p,
      )
        .map((l) => `- ${l}`)
        .join('\n')}`,
    );
  });

  it('names labels that no longer exist and ranks the three largest counts', () => {
    const dets = [
      ...['a', 'b', 'c'].map((x) => det(`m${x}`, { source: 'manual', labelId: 'l_gone' })),
      det('v', { source: 'manual' }),
      det('v2', { source: 'manual' }),
      det('o', { source: 'manual', labelId: 'l_otro' }),
      det('z', { source: 'manual', labelId: 'l_z' }),
    ];
    const lessons = correctionLessons(
      project({
        analyses: [analysis({ status: 'done', images: [image('i', dets), image('p', [det('x', { source: 'manual' })], { status: 'pending' })] })],
      }),
    );
    expect(lessons).toEqual([
      'Se agregaron a mano 7 células que la IA no vio; sobre todo «etiqueta borrada» (3), «Viva» (2), «etiqueta borrada» (1).',
    ]);
  });
});

describe('citations and cells', () => {
  const cite = (extraction: Partial<NonNullable<ProjectDocument['extraction']>> | undefined, name = 'Informe.PDF') =>
    documentCitation({
      name,
      extraction: extraction && {
        items: [],
        provider: 'gemini',
        model: 'm',
        at: 0,
        usage: { calls: 0, inputTokens: 0, outputTokens: 0 },
        ...extraction,
      },
    });
  it.each([
    {
      name: 'particles stay with the surname',
      ex: { authors: ['van der Berg J', 'Li X', 'Ng Y'], year: 2019 },
      want: 'van der Berg et al. (2019). Informe.',
    },
    { name: 'a comma ends the surname', ex: { authors: ['García López, M.', 'B', 'C'] }, want: 'García López et al. Informe.' },
    { name: 'two authors', ex: { authors: ['Smith J', 'Chen A'], title: ' Un título ' }, want: 'Smith J y Chen A. Un título.' },
    { name: 'no authors but a year', ex: { year: 2021, journal: 'Nature' }, want: '(2021). Informe. Nature' },
    { name: 'no extraction', ex: undefined, want: 'Informe.' },
  ])('$name', ({ ex, want }) => expect(cite(ex)).toBe(want));

  it('escapes pipes and folds line breaks in table cells', () => {
    expect(markdownCell('a|b \n\n  c')).toBe('a\\|b c');
  });

  it('writes journal times on the 24-hour clock', () => {
    expect(formatJournalTime(new Date(2026, 0, 5, 0, 7).getTime())).toBe('05/01/2026, 00:07');
  });
});
