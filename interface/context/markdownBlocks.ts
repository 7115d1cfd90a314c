// The Markdown subset of CONTEXTO.md, read into blocks for the context screen's viewer.
// Whatever is not recognised is a paragraph: the viewer accepts any text.

export type MarkdownBlock =
  | { kind: 'heading'; level: 1 | 2 | 3; text: string }
  | { kind: 'quote'; text: string }
  | { kind: 'table'; header: string[]; rows: string[][] }
  | { kind: 'list'; items: string[] }
  | { kind: 'paragraph'; lines: string[] };

export type InlinePiece = { kind: 'text' | 'bold' | 'italic'; text: string };

const HEADINGS: [string, 1 | 2 | 3][] = [
  ['### ', 3],
  ['## ', 2],
  ['# ', 1],
];
const SEPARATOR = /^\|[|\s:-]*\|$/;

const isBlank = (line: string) => line.trim() === '';
const endsParagraph = (line: string) =>
  isBlank(line) || line.startsWith('#') || line.startsWith('>') || line.startsWith('|') || line.startsWith('- ');

/** Cells of a table row: one leading and one trailing pipe dropped, "\|" kept as a pipe. */
export function splitTableRow(row: string): string[] {
  let text = row.trimEnd();
  if (text.startsWith('|')) text = text.slice(1);
  if (text.endsWith('|') && !text.endsWith('\\|')) text = text.slice(0, -1);
  return text.split(/(?<!\\)\|/).map((cell) => cell.trim().replace(/\\\|/g, '|'));
}

export function parseMarkdown(text: string): MarkdownBlock[] {
  const lines = text.split(/\r?\n/);
  const blocks: MarkdownBlock[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (isBlank(line)) {
      i += 1;
      continue;
    }
    const heading = HEADINGS.find(([mark]) => line.startsWith(mark));
    if (heading) {
      blocks.push({ kind: 'heading', level: heading[1], text: line.slice(heading[0].length) });
      i += 1;
    } else if (line.startsWith('> ')) {
      blocks.push({ kind: 'quote', text: line.slice(2) });
      i += 1;
    } else if (line.startsWith('|')) {
      const rows: string[][] = [];
      while (i < lines.length && lines[i].startsWith('|')) {
        if (!SEPARATOR.test(lines[i].trimEnd())) rows.push(splitTableRow(lines[i]));
        i += 1;
      }
      if (rows.length > 0) blocks.push({ kind: 'table', header: rows[0], rows: rows.slice(1) });
    } else if (line.startsWith('- ')) {
      const items: string[] = [];
      while (i < lines.length && lines[i].startsWith('- ')) items.push(lines[i++].slice(2));
      blocks.push({ kind: 'list', items });
    } else {
      // The first line is taken whatever it starts with, so a note line such as "#3 lote" never stops the viewer.
      const paragraph = [line];
      i += 1;
      while (i < lines.length && !endsParagraph(lines[i])) paragraph.push(lines[i++]);
      blocks.push({ kind: 'paragraph', lines: paragraph });
    }
  }
  return blocks;
}

// "**" + text without "*" + "**", or "_" + text without "_" + "_" not touched by a letter or digit outside.
const INLINE = /(\*\*[^*]+\*\*|(?<![\p{L}\p{N}])_[^_]+_(?![\p{L}\p{N}]))/u;

export function inlinePieces(text: string): InlinePiece[] {
  return text
    .split(INLINE)
    .filter((piece) => piece !== '')
    .map((piece): InlinePiece => {
      if (piece.length > 4 && piece.startsWith('**') && piece.endsWith('**')) return { kind: 'bold', text: piece.slice(2, -2) };
      if (piece.length > 2 && piece.startsWith('_') && piece.endsWith('_')) return { kind: 'italic', text: piece.slice(1, -1) };
      return { kind: 'text', text: piece };
    });
}
