// The ordered parts of one detection request, and the example crops that go with it.

import type { FrozenExample, Label } from '../projects/types';
import type { ModelPart } from '../providers/types';
import type { PreparedImage } from './imagePrep';
import { EXAMPLES_HEADER, IMAGE_CAPTION, promptSections, tileNote, type TileDescriptor } from './prompt';

export interface CropGroup {
  labelId: string;
  crops: PreparedImage[];
}

export interface CropResult {
  groups: CropGroup[];
  /** Examples whose crop could not be made, in the order they were tried. */
  failed: FrozenExample[];
}

/** One group per label in label order; crops are made one after the other, in the examples' order. */
export async function exampleCropsByLabel(
  labels: readonly Pick<Label, 'id'>[],
  examples: readonly FrozenExample[],
  makeCrop: (example: FrozenExample) => Promise<PreparedImage>,
): Promise<CropResult> {
  const groups = labels.map((l) => ({ labelId: l.id, crops: [] as PreparedImage[] }));
  const byLabel = new Map(groups.map((g) => [g.labelId, g]));
  const failed: FrozenExample[] = [];
  for (const example of examples) {
    const group = byLabel.get(example.labelId);
    if (!group) continue;
    try {
      group.crops.push(await makeCrop(example));
    } catch {
      failed.push(example);
    }
  }
  return { groups, failed };
}

function imagePart(image: PreparedImage): ModelPart {
  return { kind: 'image', mime: image.mime, base64: image.base64 };
}

/**
 * The examples block: a header, then per label "Ejemplos de «name»:" and its crops.
 * Only groups of the labels offered count, so the header never stands alone.
 */
export function examplesParts(labels: readonly Label[], groups: readonly CropGroup[]): ModelPart[] {
  const names = new Map(labels.map((l) => [l.id, l.name]));
  const sent = groups.filter((g) => names.has(g.labelId) && g.crops.length > 0);
  if (sent.length === 0) return [];
  const parts: ModelPart[] = [{ kind: 'text', text: EXAMPLES_HEADER }];
  for (const group of sent) {
    parts.push({ kind: 'text', text: `Ejemplos de «${names.get(group.labelId)}»:` });
    for (const crop of group.crops) parts.push(imagePart(crop));
  }
  return parts;
}

export interface DetectionMessageInput {
  about: string;
  rules: string;
  labels: readonly Label[];
  crops: readonly CropGroup[];
  /** Given for a tile of a cut image; a tile of a one-tile plan is the whole image. */
  tile?: TileDescriptor;
  /** The picture to analyse: the tile when one with count > 1 is given, else the whole image. */
  picture: (tile: TileDescriptor | undefined) => Promise<PreparedImage>;
}

export async function buildDetectionMessage(input: DetectionMessageInput): Promise<ModelPart[]> {
  const { intro, labelsSection, task } = promptSections(input.about, input.rules, input.labels);
  const tile = input.tile && input.tile.count > 1 ? input.tile : undefined;
  const parts: ModelPart[] = [
    { kind: 'text', text: `${intro}\n\n${labelsSection}` },
    ...examplesParts(input.labels, input.crops),
    { kind: 'text', text: task },
  ];
  if (tile) parts.push({ kind: 'text', text: tileNote(tile) });
  parts.push({ kind: 'text', text: IMAGE_CAPTION });
  parts.push(imagePart(await input.picture(tile)));
  return parts;
}
