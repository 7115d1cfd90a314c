// A store with an open project and a scripted model for runner tests: every provider call
// waits until the test answers it, so tests see exactly what is in flight.

import { vi } from 'vitest';
import type { DetectionIO, SegmentationResult } from '../../detection/context';
import type { Analysis, AnalysisImage, Label, Project } from '../../projects/types';
import { toCodedError } from '../../ground/errors';
import { CodedError } from '../../providers/codedError';
import type { ModelAnswer, ModelPart } from '../../providers/types';
import { createAppStore } from '../../app/store';
import { testProject } from '../../projects/testProject.testkit';

export const LABELS: Label[] = [{ id: 'l_cel', name: 'Célula', color: '#22d3ee', description: '' }];

export interface Call {
  provider: string;
  model: string;
  parts: readonly ModelPart[];
  /** The id of the image the request shows, from the picture's stand-in bytes. */
  imageId: string;
  region: string;
  answer: (text: string, usage?: { inputTokens: number; outputTokens: number }, info?: { model?: string; version?: string }) => void;
  fail: (error: unknown, withUsage?: boolean) => void;
}

export function image(id: string, width = 800, height = 600, over: Partial<AnalysisImage> = {}): AnalysisImage {
  return { id, name: `${id}.png`, width, height, status: 'pending', detections: [], ...over };
}

export function analysis(images: AnalysisImage[], over: Partial<Analysis> = {}): Analysis {
  return { id: 'a_1', name: 'Análisis 1', createdAt: 0, status: 'draft', images, ...over };
}

/** An answer with n cells spread over the picture, on the prompt's 0–1000 scale. */
export function cells(n: number, label = 'Célula'): string {
  const detections = Array.from({ length: n }, (_, i) => {
    const x = 20 + ((i * 97) % 900);
    const y = 20 + ((i * 53) % 900);
    return { label, box_2d: [y, x, y + 30, x + 30], shape: 'ellipse', confidence: 0.9 };
  });
  return JSON.stringify({ detections });
}

export function rig(projectOver: Partial<Project> = {}, segment?: (imageId: string) => Promise<SegmentationResult>) {
  const store = createAppStore();
  const saveNow = vi.fn(async () => undefined);
  const testKey = vi.fn(async () => true);
  store.setState({
    project: testProject({ labels: LABELS, ...projectOver }),
    saveNow,
    testKey,
    settings: { ...store.getState().settings, projectsDir: '/proyectos', prices: {} },
  });
  // The project's files as the run reads them: its folder gone, or single pictures missing.
  const files = { gone: false, missing: new Set<string>(), probes: 0 };
  const unreadable = (imageId: string) => files.gone || files.missing.has(imageId);
  // The text of the native read, uncoded as the channel passes it on.
  const notFound = () => toCodedError('No se encontró la imagen: No such file or directory');
  const pending: Call[] = [];
  const all: Call[] = [];
  let inFlight = 0;
  let maxInFlight = 0;
  const io: DetectionIO = {
    callModel: (provider, model, parts, options = {}) =>
      new Promise<ModelAnswer>((resolve, reject) => {
        const last = parts.at(-1);
        const [imageId = '', region = ''] = last?.kind === 'image' ? last.base64.split('@') : [];
        inFlight += 1;
        maxInFlight = Math.max(maxInFlight, inFlight);
        const settle = () => {
          inFlight -= 1;
          pending.splice(pending.indexOf(call), 1);
        };
        const call: Call = {
          provider,
          model,
          parts,
          imageId,
          region,
          answer: (text, usage = { inputTokens: 1000, outputTokens: 100 }, info = {}) => {
            settle();
            const u = { calls: 1, ...usage };
            const m = info.model ?? model;
            options.onUsage?.(u, { model: m, version: info.version });
            resolve({ text, usage: u, model: m, version: info.version });
          },
          fail: (error, withUsage = false) => {
            settle();
            if (withUsage) options.onUsage?.({ calls: 1, inputTokens: 1000, outputTokens: 100 }, { model });
            reject(error);
          },
        };
        pending.push(call);
        all.push(call);
      }),
    picture: async (imageId, region) => {
      if (unreadable(imageId)) throw notFound();
      return { mime: 'image/jpeg', base64: `${imageId}@${region ? `${region.x},${region.y}` : 'whole'}` };
    },
    crop: vi.fn(async (example) => {
      if (unreadable(example.imageId)) throw notFound();
      return { mime: 'image/jpeg', base64: `crop-${example.markId}-${example.x}` };
    }),
    numbered: async (imageId, view, candidates) => ({
      mime: 'image/jpeg',
      base64: `${imageId}@${view.x},${view.y}:${candidates.map((c) => c.id).join(',')}`,
    }),
    segment:
      segment ??
      (async () => {
        throw new Error('sin Cellpose');
      }),
    release: () => undefined,
    projectGone: async () => {
      files.probes += 1;
      return files.gone;
    },
  };
  store.setState({ detectionIO: () => io });
  const state = () => store.getState();
  const theAnalysis = () => state().project!.analyses.find((a) => a.id === 'a_1')!;
  return {
    store,
    io,
    saveNow,
    testKey,
    files,
    pending,
    all,
    maxInFlight: () => maxInFlight,
    analysis: theAnalysis,
    statuses: () =>
      theAnalysis()
        .images.map((i) => i.status)
        .join(' '),
    /** Lets every awaited step run until the run waits on the model again (or has ended). */
    async settle(): Promise<void> {
      for (let i = 0; i < 50; i++) await Promise.resolve();
    },
    /** Answers what is in flight, oldest first, with `text` for each, until nothing is. */
    async drain(text = cells(3)): Promise<void> {
      await this.settle();
      while (pending.length > 0) {
        pending[0].answer(text);
        await this.settle();
      }
    },
  };
}

export function coded(code: string, message: string): CodedError {
  return new CodedError(code, message);
}
