// Which hand-marked cells go to the model as examples, and the frozen form a run keeps
// of them so that later edits of the training set never change a started analysis.

import { countExamples } from '../projects/record';
import type { ExampleMark, FrozenExample, Project, TrainingImage } from '../projects/types';

export { countExamples };

export interface Example {
  image: TrainingImage;
  mark: ExampleMark;
}

export const EXAMPLES_PER_LABEL = 5;

/** Every label in label order, each with its examples in stored order; marks of deleted labels are left out. */
export function examplesByLabel(project: Pick<Project, 'labels' | 'trainingImages'>): Map<string, Example[]> {
  const byLabel = new Map<string, Example[]>(project.labels.map((l) => [l.id, []]));
  for (const image of project.trainingImages) {
    for (const mark of image.marks) byLabel.get(mark.labelId)?.push({ image, mark });
  }
  return byLabel;
}

/** Takes the k-th mark of each image in turn, so examples come from as many photos as possible. */
export function roundRobinPick(examples: readonly Example[], limit = EXAMPLES_PER_LABEL): Example[] {
  const groups = new Map<string, Example[]>();
  for (const example of examples) {
    const group = groups.get(example.image.id);
    if (group) group.push(example);
    else groups.set(example.image.id, [example]);
  }
  const picked: Example[] = [];
  for (let k = 0; picked.length < limit; k++) {
    let any = false;
    for (const group of groups.values()) {
      if (k >= group.length) continue;
      any = true;
      picked.push(group[k]);
      if (picked.length === limit) break;
    }
    if (!any) break;
  }
  return picked;
}

export function pickExamples(project: Pick<Project, 'labels' | 'trainingImages'>): Example[] {
  return [...examplesByLabel(project).values()].flatMap((examples) => roundRobinPick(examples));
}

export function pickExampleMarkIds(project: Pick<Project, 'labels' | 'trainingImages'>): string[] {
  return pickExamples(project).map((e) => e.mark.id);
}

export function freezeExample({ image, mark }: Example): FrozenExample {
  return { markId: mark.id, imageId: image.id, labelId: mark.labelId, shape: mark.shape, x: mark.x, y: mark.y, w: mark.w, h: mark.h };
}

/** The examples a run would send now, in the frozen form the analysis keeps. */
export function freezeExamples(project: Pick<Project, 'labels' | 'trainingImages'>): FrozenExample[] {
  return pickExamples(project).map(freezeExample);
}

/**
 * The examples of a run. Analyses started before examples were frozen carry only mark
 * ids; for them the listed marks are read as they are now, which is all they recorded.
 */
export function runExamples(
  project: Pick<Project, 'labels' | 'trainingImages'>,
  frozen: readonly FrozenExample[] | undefined,
  markIds: readonly string[] | undefined,
): FrozenExample[] {
  if (frozen) return [...frozen];
  if (!markIds) return freezeExamples(project);
  const byLabel = examplesByLabel(project);
  const out: FrozenExample[] = [];
  for (const examples of byLabel.values()) {
    const byId = new Map(examples.map((e) => [e.mark.id, e]));
    for (const id of markIds) {
      const example = byId.get(id);
      if (example) out.push(freezeExample(example));
    }
  }
  return out;
}

/** Examples per label, in label order, counted the way the preview and the run dialog show them. */
export function exampleCountsByLabel(project: Pick<Project, 'labels' | 'trainingImages'>): number[] {
  return [...examplesByLabel(project).values()].map((list) => list.length);
}
