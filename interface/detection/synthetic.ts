// Demonstration pictures of glowing cells on black, the same for the same number, so the
// training screen can offer samples without shipping image files.

import { canvasToBlob, makeCanvas } from '../images/decode';
import { interfaceError } from '../ground/errors';

export interface SampleBlob {
  cx: number;
  cy: number;
  r: number;
  rx: number;
  rotation: number;
  color: [number, number, number];
}

const MULT = 9301;
const INC = 49297;
const MOD = 233280;

/** The blobs of sample n on a canvas of `size` pixels; exact integer arithmetic, so reproducible. */
export function sampleBlobs(n: number, size = 800): SampleBlob[] {
  let s = n * MULT + INC;
  const draw = () => {
    s = (s * MULT + INC) % MOD;
    return s / MOD;
  };
  const count = 38 + Math.floor(draw() * 20);
  const blobs: SampleBlob[] = [];
  for (let i = 0; i < count; i++) {
    const cx = draw() * size;
    const cy = draw() * size;
    const r = 16 + draw() * 14;
    const c = draw();
    const color: [number, number, number] = c < 0.72 ? [220, 40, 90] : c < 0.9 ? [120, 220, 80] : [160, 80, 220];
    const rx = r * (0.9 + draw() * 0.35);
    const rotation = draw() * Math.PI;
    blobs.push({ cx, cy, r, rx, rotation, color });
  }
  return blobs;
}

export function sampleName(n: number): string {
  return `muestra_sintetica_${String(n).padStart(2, '0')}.png`;
}

export function syntheticSample(n: number, size = 800): { name: string; read: () => Promise<Uint8Array> } {
  return {
    name: sampleName(n),
    read: async () => {
      const canvas = makeCanvas(size, size);
      const ctx = canvas.getContext('2d');
      if (!ctx) throw interfaceError('No se pudo codificar la imagen');
      ctx.fillStyle = '#000';
      ctx.fillRect(0, 0, size, size);
      ctx.globalCompositeOperation = 'lighter';
      for (const b of sampleBlobs(n, size)) {
        const [red, green, blue] = b.color;
        const gradient = ctx.createRadialGradient(b.cx, b.cy, 0.2 * b.r, b.cx, b.cy, 1.15 * b.r);
        gradient.addColorStop(0, `rgba(${red},${green},${blue},0.95)`);
        gradient.addColorStop(0.75, `rgba(${red},${green},${blue},0.7)`);
        gradient.addColorStop(1, `rgba(${red},${green},${blue},0)`);
        ctx.fillStyle = gradient;
        ctx.beginPath();
        ctx.ellipse(b.cx, b.cy, b.rx, b.r, b.rotation, 0, Math.PI * 2);
        ctx.fill();
      }
      return new Uint8Array(await (await canvasToBlob(canvas)).arrayBuffer());
    },
  };
}
