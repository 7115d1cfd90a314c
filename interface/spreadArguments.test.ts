// @vitest-environment node
// Spreading an array into a call puts every element on the stack: 40 000 detections in
// Math.max(...) end with "Maximum call stack size exceeded". Calls take spreads only of
// the short, fixed lists named here; anything else is folded or looped.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const ROOT = __dirname;

// file → spread texts whose length is fixed by the code itself.
const FIXED: Record<string, string[]> = {
  'documents/pdfBytes.ts': ['bytes.subarray(i, i + BASE64_CHUNK)'], // 32 768 bytes at most
  'detection/nativePrep.ts': ['bytes.subarray(i, i + 0x8000)'], // 32 768 bytes at most
  'menu/commands.ts': ['prefixes'], // a command's few button titles
  'results/export/pdf.ts': ['TEXT', 'SECONDARY', 'hexToRgb(l.label.color)'], // RGB triples
  'results/export/zip.ts': ['common'], // nine header fields
  'results/export/workbookSheets.ts': ['blanks(4)'],
  'app/store/index.ts': ['a'],
};

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    if (entry.name === 'node_modules' || entry.name.startsWith('.')) return [];
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$|\.d\.ts$/.test(entry.name) ? [path] : [];
  });
}

function spreadArguments(path: string): { line: number; text: string }[] {
  const file = ts.createSourceFile(path, readFileSync(path, 'utf8'), ts.ScriptTarget.Latest, true);
  const found: { line: number; text: string }[] = [];
  const visit = (node: ts.Node) => {
    if (ts.isCallExpression(node) || ts.isNewExpression(node)) {
      for (const arg of node.arguments ?? []) {
        if (ts.isSpreadElement(arg)) {
          found.push({ line: file.getLineAndCharacterOfPosition(arg.getStart()).line + 1, text: arg.expression.getText() });
        }
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(file);
  return found;
}

describe('spread arguments', () => {
  it('spreads only fixed, short lists into calls', () => {
    const offenders = sources(ROOT).flatMap((path) => {
      const name = relative(ROOT, path);
      const allowed = FIXED[name] ?? [];
      return spreadArguments(path)
        .filter((s) => !allowed.includes(s.text))
        .map((s) => `${name}:${s.line}: ...${s.text}`);
    });
    expect(offenders).toEqual([]);
  });
});
