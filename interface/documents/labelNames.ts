// Labels found by name as people and models write them: case, accents and quotes ignored.

import { normalizeLabelName } from '../detection/answer';
import type { Label } from '../projects/types';

export function findLabelByName(labels: readonly Label[], name: string): Label | undefined {
  const key = normalizeLabelName(name);
  return labels.find((l) => normalizeLabelName(l.name) === key);
}
