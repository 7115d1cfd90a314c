// Reading a stored PDF with the project's AI, one-off questions to it, and a proposal
// of prompt texts from selected facts. Results go through updateDocument, so they are
// dropped when the project was closed meanwhile.

import type { DocumentQuery, Project, ProjectDocument, TokenUsage } from '../projects/types';
import { getProvider, type ProviderId } from '../providers/catalog';
import { errorText, interfaceError } from '../ground/errors';
import { callModel } from '../providers/modelFallback';
import { costUsd, lookupPrice } from '../providers/prices';
import type { ModelPart } from '../providers/types';
import { makeId } from '../ground/ids';
import { useAppStore } from '../ground/store';
import { keepApplied, normalizeItems, parseModelJson, proposedLabels, readExtraction, type ProposedLabel } from './answers';
import { docsApi } from './docsApi';
import { updateDocument } from './documentFiles';
import { findLabelByName } from './labelNames';
import { bytesToBase64 } from './pdfBytes';
import { extractionPrompt, proposalPrompt, queryPrompt, type SelectedItem } from './prompts';

export function providerName(project: Pick<Project, 'provider'>): string {
  return getProvider(project.provider)?.name ?? project.provider;
}

async function pdfPart(project: Project, doc: ProjectDocument): Promise<ModelPart> {
  const blob = await docsApi.read(useAppStore.getState().settings.projectsDir, project.id, doc.id);
  return { kind: 'pdf', name: doc.name, base64: await bytesToBase64(blob) };
}

export async function readDocument(doc: ProjectDocument): Promise<void> {
  const project = useAppStore.getState().project;
  if (!project) return;
  useAppStore.getState().startReading(doc.id);
  updateDocument(project.id, doc.id, ({ error: _error, ...d }) => ({ ...d, status: 'analyzing' }));
  try {
    const parts = [await pdfPart(project, doc), { kind: 'text' as const, text: extractionPrompt(project) }];
    const answer = await callModel(project.provider, project.model, parts);
    // After a fallback the substitute did the reading: it is the one recorded and priced.
    const extraction = readExtraction(parseModelJson(answer.text), {
      provider: project.provider,
      model: answer.model,
      at: Date.now(),
      usage: answer.usage,
    });
    updateDocument(project.id, doc.id, ({ error: _error, ...d }) => ({
      ...d,
      status: 'done',
      extraction: { ...extraction, items: keepApplied(d.extraction?.items, extraction.items) },
    }));
  } catch (err) {
    updateDocument(project.id, doc.id, (d) => ({ ...d, status: 'error', error: errorText(err) }));
    throw err;
  } finally {
    useAppStore.getState().stopReading(doc.id);
  }
}

export async function queryDocument(doc: ProjectDocument, question: string): Promise<DocumentQuery> {
  const project = useAppStore.getState().project;
  if (!project) throw interfaceError('No hay un proyecto abierto');
  const parts = [await pdfPart(project, doc), { kind: 'text' as const, text: queryPrompt(project, question) }];
  const answer = await callModel(project.provider, project.model, parts);
  const parsed = parseModelJson(answer.text);
  const query: DocumentQuery = {
    id: makeId('q_'),
    question: question.trim(),
    items: parsed.notFound === true ? [] : normalizeItems(parsed.items),
    at: Date.now(),
    usage: answer.usage,
    provider: project.provider,
    model: answer.model,
  };
  updateDocument(project.id, doc.id, (d) => ({ ...d, queries: [query, ...(d.queries ?? [])] }));
  return query;
}

export function removeQuery(docId: string, queryId: string): void {
  const project = useAppStore.getState().project;
  if (!project) return;
  updateDocument(project.id, docId, (d) => ({ ...d, queries: (d.queries ?? []).filter((q) => q.id !== queryId) }));
}

export interface ReadEstimate {
  inputTokens: number;
  outputTokens: number;
  usd: number | null;
  pagesKnown: boolean;
}

export function estimateDocumentRead(project: Project, doc: ProjectDocument, outputTokens = 3500): ReadEstimate {
  const pages = doc.pages ?? Math.max(1, Math.round(doc.sizeBytes / 60000));
  const inputTokens = pages * (project.provider === 'gemini' ? 258 : 1600) + 1800 + 60 * project.labels.length;
  const price = lookupPrice(project.model, useAppStore.getState().settings.prices);
  return { inputTokens, outputTokens, usd: costUsd({ inputTokens, outputTokens }, price) ?? null, pagesKnown: doc.pages !== undefined };
}

/**
 * US$ of a usage at the price of the model that did the work; a record from before
 * models were stored with queries falls back to the project's current model.
 */
export function documentCost(project: Pick<Project, 'model'>, usage: TokenUsage | undefined, model?: string): number | null {
  return costUsd(usage, lookupPrice(model ?? project.model, useAppStore.getState().settings.prices)) ?? null;
}

export interface Proposal {
  about: string;
  rules: string;
  labels: ProposedLabel[];
  newLabels: ProposedLabel[];
  usage: TokenUsage;
  provider: ProviderId;
  model: string;
}

export async function proposePrompt(selected: readonly SelectedItem[]): Promise<Proposal> {
  const project = useAppStore.getState().project;
  if (!project) throw interfaceError('No hay un proyecto abierto');
  const answer = await callModel(project.provider, project.model, [{ kind: 'text', text: proposalPrompt(project, selected) }]);
  const parsed = parseModelJson(answer.text);
  const all = [...proposedLabels(parsed.labels), ...proposedLabels(parsed.newLabels)];
  // Sorted by what the project has, whichever list the model put them in.
  const seen = new Set<string>();
  const unique = all.filter((l) => !seen.has(l.name.toLowerCase()) && seen.add(l.name.toLowerCase()));
  const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');
  return {
    about: text(parsed.about),
    rules: text(parsed.rules),
    labels: unique.filter((l) => findLabelByName(project.labels, l.name)),
    newLabels: unique.filter((l) => !findLabelByName(project.labels, l.name)),
    usage: answer.usage,
    provider: project.provider,
    model: answer.model,
  };
}
