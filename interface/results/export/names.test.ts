import { describe, expect, it } from 'vitest';
import { exportBaseName, safeFileName } from './names';

const summary = (name: string) => ({ analysis: { name } });

describe('exportBaseName', () => {
  it.each([
    { name: 'newline', project: 'Ensayo\nB', analysis: 'x', expected: 'Ensayo_B - x' },
    { name: 'SOH and BEL', project: 'A\u0001', analysis: '\u0007B', expected: 'A_ - _B' },
    { name: 'DEL and tab', project: 'A\u007f', analysis: 'B\tC', expected: 'A_ - B_C' },
    { name: 'carriage return at the end', project: 'P', analysis: 'Q\r', expected: 'P - Q_' },
  ])('replaces control characters: $name', ({ project, analysis, expected }) => {
    expect(exportBaseName({ name: project }, summary(analysis))).toBe(expected);
  });

  it('cleans a name as the zip and COCO exports clean it', () => {
    const project = 'Cultivo\u0001: HeLa\n';
    expect(exportBaseName({ name: project }, summary('24 h'))).toBe(safeFileName(`${project} - 24 h`));
  });
});
