// The three Spanish prompts of the reference documents: reading a document, one
// question to a document, and a proposal of prompt texts from selected facts.

import { buildPromptContext } from '../projects/journal';
import type { ExtractedItem, Label, Project, ProjectDocument } from '../projects/types';
import { citationWithPages } from './citations';
import { ITEM_KIND_LABELS } from './itemKinds';

export function labelListText(labels: readonly Label[]): string {
  if (labels.length === 0) return 'El proyecto todavía no tiene etiquetas.';
  return labels
    .map((l) => {
      const description = (l.description ?? '').trim();
      return `- «${l.name}»${description ? `: ${l.description}` : ''}`;
    })
    .join('\n');
}

export const ITEM_JSON_SHAPE =
  '{"kind":"context|sample|staining|imaging|label|rule|exclusion|quantitative|other","title":"título corto","text":"texto listo para usar en un prompt","labelName":"nombre de etiqueta o null","evidence":[{"page":1,"quote":"cita textual"}]}';

export const EXTRACTION_RULES = [
  'Reglas estrictas:',
  '- Usá SOLO información que está en el documento. No inventes ni completes con conocimiento general: si un dato no aparece, no lo incluyas.',
  '- Cada ítem debe tener al menos una evidencia: el número de página del archivo PDF (1 = primera página del archivo, no la numeración de la revista) y una cita textual breve (máximo 200 caracteres, en el idioma original).',
  '- Escribí title y text en español. text tiene que poder pegarse tal cual en las instrucciones para una IA que cuenta células en imágenes de microscopía.',
  '- Para kind "label" hacé un ítem por cada categoría de célula que el documento describe, con los criterios morfológicos o de tinción para reconocerla. En labelName usá el nombre exacto de una etiqueta existente del proyecto si corresponde; si no, un nombre corto en español.',
  '- labelName va en null para los demás tipos.',
  '- Respondé únicamente con JSON válido, sin texto adicional.',
].join('\n');

export function extractionPrompt(project: Project): string {
  const lines = [
    'Sos un asistente de laboratorio que lee bibliografía científica para preparar el conteo automático de células en imágenes de microscopía.',
    '',
    'Proyecto del usuario:',
    `- Nombre: ${project.name}`,
  ];
  if (project.description.trim()) lines.push(`- Descripción: ${project.description.trim()}`);
  if (project.prompt.about.trim()) lines.push(`- De qué se trata (texto actual): ${project.prompt.about.trim()}`);
  lines.push('- Etiquetas actuales:', labelListText(project.labels));
  const context = buildPromptContext(project);
  if (context) lines.push('', context);
  lines.push(
    '',
    'Leé el documento adjunto y extraé lo que sirva para describir la muestra y decidir cómo contar y clasificar células:',
    '- context: tipo de muestra y objetivo del conteo.',
    '- sample: línea celular, especie, tejido, condiciones de cultivo relevantes.',
    '- staining: tinciones y marcadores, qué marcan y en qué canal o color se ven.',
    '- imaging: microscopio, objetivo, aumento, resolución o µm por píxel si aparece.',
    '- label: categorías de células y cómo reconocer cada una.',
    '- rule: reglas y umbrales de conteo o clasificación.',
    '- exclusion: qué se excluye (células cortadas por el borde, superpuestas, restos, artefactos).',
    '- quantitative: valores reportados útiles como referencia (p. ej. % de viabilidad, densidad).',
    '- other: cualquier otro dato útil para el conteo.',
    'Como máximo 40 ítems; priorizá lo más útil para el conteo.',
    '',
    EXTRACTION_RULES,
    '',
    'Formato de respuesta:',
    `{"title":"título del documento o null","authors":["Apellido Inicial"],"year":2020,"journal":"revista o null","doi":"doi o null","summary":"3 a 5 frases en español: qué se cuenta, en qué muestra y con qué método","items":[${ITEM_JSON_SHAPE}]}`,
    'Si el documento no trata sobre células o microscopía, devolvé items vacío y explicalo en summary.',
  );
  return lines.join('\n');
}

export function queryPrompt(project: Project, question: string): string {
  return [
    'Sos un asistente de laboratorio que extrae datos puntuales de bibliografía científica para el conteo de células en microscopía.',
    'Etiquetas actuales del proyecto:',
    labelListText(project.labels),
    '',
    `Extraé del documento adjunto únicamente lo que responde a este pedido: «${question.trim()}».`,
    'Es una extracción puntual, no una conversación: devolvé los datos encontrados y nada más.',
    '',
    EXTRACTION_RULES,
    '',
    `Formato de respuesta: {"notFound":false,"items":[${ITEM_JSON_SHAPE}]}`,
    'Si el documento no contiene esa información, respondé {"notFound":true,"items":[]}.',
  ].join('\n');
}

export interface SelectedItem {
  doc: ProjectDocument;
  item: ExtractedItem;
}

export function proposalPrompt(project: Project, selected: readonly SelectedItem[]): string {
  const items = selected.map(
    ({ doc, item }) =>
      `${citationWithPages(doc, item)} (${ITEM_KIND_LABELS[item.kind]}${item.labelName ? ` · ${item.labelName}` : ''}) ${item.title}: ${item.text}`,
  );
  const lines = [
    'Sos un asistente de laboratorio. Con datos extraídos de bibliografía, proponé el texto de las instrucciones para una IA que detecta, clasifica y cuenta células en imágenes de microscopía.',
    '',
    'Texto actual del proyecto (integralo y mejoralo; conservá lo que no contradiga la bibliografía):',
    `De qué se trata: ${project.prompt.about.trim() || '(vacío)'}`,
    `Lógica y reglas: ${project.prompt.rules.trim() || '(vacío)'}`,
    'Etiquetas actuales:',
    labelListText(project.labels),
    '',
  ];
  const context = buildPromptContext(project);
  if (context) {
    lines.push(
      context,
      'Tené en cuenta estas notas y correcciones: si un error repetido de la IA se puede evitar con una regla más clara, incluila.',
      '',
    );
  }
  lines.push('Datos de la bibliografía (cada uno con su fuente entre corchetes):');
  for (const item of items) lines.push(item);
  lines.push(
    '',
    'Reglas:',
    '- Usá solo estos datos y el texto actual; no agregues información nueva.',
    '- Cada oración que salga de la bibliografía termina con su fuente tal como aparece, p. ej. [Smith et al. 2020, p. 4].',
    '- about: tipo de muestra, tinción, aumento y objetivo del conteo, en un párrafo.',
    '- rules: lista con guiones; criterio para decidir cada etiqueta y qué ignorar.',
    '- labels: descripción breve (1–2 oraciones) para las etiquetas EXISTENTES que la bibliografía ayuda a definir, con su nombre exacto.',
    '- newLabels: categorías que la bibliografía describe y el proyecto todavía no tiene.',
    '- Escribí en español. Respondé solo con JSON válido.',
    '',
    'Formato: {"about":"...","rules":"...","labels":[{"name":"...","description":"..."}],"newLabels":[{"name":"...","description":"..."}]}',
  );
  return lines.join('\n');
}
