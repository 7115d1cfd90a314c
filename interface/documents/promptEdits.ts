// Facts of the documents written into the prompt texts and the labels. Each addition
// gives an undo that takes back exactly its own change while it is still there, so
// undoing one addition never erases a later one or text typed since.

import { LABEL_PALETTE } from '../projects/record';
import type { ExtractedItem, Label, Project, ProjectDocument, PromptVersion } from '../projects/types';
import { formatDate } from '../ground/format';
import { makeId } from '../ground/ids';
import { useAppStore } from '../ground/store';
import { citationWithPages } from './citations';
import { findLabelByName } from './labelNames';

export type PromptField = 'about' | 'rules';

/** Sets a prompt text; a draft that no longer equals its base version loses the base. */
export function setPromptField(project: Project, field: PromptField, text: string): Project {
  const prompt = { ...project.prompt, [field]: text };
  const base = prompt.versions.find((v) => v.id === prompt.baseVersionId);
  if (prompt.baseVersionId !== undefined && (!base || base.about !== prompt.about || base.rules !== prompt.rules)) {
    delete prompt.baseVersionId;
  }
  return { ...project, prompt };
}

/** The project with `fn` applied to the item of that id, in the extraction and every query of the document. */
function updateItem(project: Project, docId: string, itemId: string, fn: (item: ExtractedItem) => ExtractedItem): Project {
  const apply = (items: ExtractedItem[]) => (items.some((i) => i.id === itemId) ? items.map((i) => (i.id === itemId ? fn(i) : i)) : items);
  return {
    ...project,
    documents: (project.documents ?? []).map((d) =>
      d.id !== docId
        ? d
        : {
            ...d,
            ...(d.extraction ? { extraction: { ...d.extraction, items: apply(d.extraction.items) } } : {}),
            ...(d.queries ? { queries: d.queries.map((q) => ({ ...q, items: apply(q.items) })) } : {}),
          },
    ),
  };
}

const markApplied =
  (target: string) =>
  (item: ExtractedItem): ExtractedItem =>
    item.appliedTo?.includes(target) ? item : { ...item, appliedTo: [...(item.appliedTo ?? []), target] };

const unmark =
  (target: string) =>
  (item: ExtractedItem): ExtractedItem => {
    if (!item.appliedTo?.includes(target)) return item;
    const rest = item.appliedTo.filter((t) => t !== target);
    const { appliedTo: _applied, ...bare } = item;
    return rest.length > 0 ? { ...bare, appliedTo: rest } : bare;
  };

/** The text with the last line equal to `line` taken out, or null when no line is. */
export function withoutLine(text: string, line: string): string | null {
  const lines = text.split('\n');
  for (let i = lines.length - 1; i >= 0; i--) {
    if (lines[i] === line) {
      lines.splice(i, 1);
      return lines.join('\n').replace(/\s+$/, '');
    }
  }
  return null;
}

function update(fn: (p: Project) => Project): void {
  useAppStore.getState().updateProject(fn);
}

export function applyItemToPrompt(doc: ProjectDocument, item: ExtractedItem, field: PromptField): () => void {
  const addition = `${field === 'rules' ? '- ' : ''}${item.text} ${citationWithPages(doc, item)}`;
  let before: string | null = null;
  let after: string | null = null;
  update((p) => {
    before = p.prompt[field];
    const kept = before.replace(/\s+$/, '');
    after = kept ? `${kept}\n${addition}` : addition;
    return updateItem(setPromptField(p, field, after), doc.id, item.id, markApplied(field));
  });
  return () =>
    update((p) => {
      const current = p.prompt[field];
      // Untouched since: the text before, exactly. Otherwise only this addition's line goes.
      const next = current === after ? before : withoutLine(current, addition);
      if (next === null || next === undefined) return p;
      const changed = setPromptField(p, field, next);
      return next.split('\n').includes(addition) ? changed : updateItem(changed, doc.id, item.id, unmark(field));
    });
}

export function addLabelFromDocument(doc: ProjectDocument, item: ExtractedItem, labelName: string): () => void {
  const description = `${item.text} ${citationWithPages(doc, item)}`;
  const project = useAppStore.getState().project;
  if (!project) return () => undefined;
  const existing = findLabelByName(project.labels, labelName);
  if (existing) {
    const target = `label:${existing.id}`;
    const old = existing.description;
    const wasMarked = !!item.appliedTo?.includes(target);
    update((p) => updateItem(withDescription(p, existing.id, description), doc.id, item.id, markApplied(target)));
    return () =>
      update((p) => {
        const label = p.labels.find((l) => l.id === existing.id);
        // A description edited since is the user's: leave it.
        if (!label || label.description !== description) return p;
        const restored = withDescription(p, existing.id, old);
        return wasMarked ? restored : updateItem(restored, doc.id, item.id, unmark(target));
      });
  }
  const id = makeId('l_');
  update((p) => {
    const label: Label = { id, name: labelName.trim(), color: LABEL_PALETTE[p.labels.length % LABEL_PALETTE.length], description };
    return updateItem({ ...p, labels: [...p.labels, label] }, doc.id, item.id, markApplied(`label:${id}`));
  });
  return () =>
    update((p) => {
      if (!p.labels.some((l) => l.id === id)) return p;
      // Examples marked with it since make it the user's label.
      if (p.trainingImages.some((img) => img.marks.some((m) => m.labelId === id))) return p;
      return updateItem({ ...p, labels: p.labels.filter((l) => l.id !== id) }, doc.id, item.id, unmark(`label:${id}`));
    });
}

function withDescription(p: Project, labelId: string, description: string): Project {
  return { ...p, labels: p.labels.map((l) => (l.id === labelId ? { ...l, description } : l)) };
}

/** Saves the prompt texts as a version before a proposal replaces them; null when both are blank. */
export function savePromptBackup(now: number = Date.now()): string | null {
  const project = useAppStore.getState().project;
  if (!project || (!project.prompt.about.trim() && !project.prompt.rules.trim())) return null;
  const version: PromptVersion = {
    id: makeId('v_'),
    name: `Antes de bibliografía ${formatDate(now)}`,
    createdAt: now,
    about: project.prompt.about,
    rules: project.prompt.rules,
  };
  update((p) => ({ ...p, prompt: { ...p.prompt, versions: [...p.prompt.versions, version] } }));
  return version.name;
}

export function applyProposalField(field: PromptField, text: string): void {
  update((p) => setPromptField(p, field, text));
}

export function setLabelDescriptionByName(name: string, description: string): void {
  update((p) => {
    const label = findLabelByName(p.labels, name);
    return label ? withDescription(p, label.id, description) : p;
  });
}

export function createLabel(name: string, description: string): void {
  update((p) => {
    if (findLabelByName(p.labels, name)) return p;
    const label: Label = { id: makeId('l_'), name: name.trim(), color: LABEL_PALETTE[p.labels.length % LABEL_PALETTE.length], description };
    return { ...p, labels: [...p.labels, label] };
  });
}

/** The documents with at least one fact added somewhere. */
export function documentsAppliedToPrompt(project: Project): ProjectDocument[] {
  const applied = (items: readonly ExtractedItem[]) => items.some((i) => (i.appliedTo?.length ?? 0) > 0);
  return (project.documents ?? []).filter((d) => applied(d.extraction?.items ?? []) || (d.queries ?? []).some((q) => applied(q.items)));
}
