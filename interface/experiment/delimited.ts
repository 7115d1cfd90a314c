// Text tables as spreadsheets copy them and as CSV or TSV files hold them.

export type Separator = '\t' | ';' | ',';

/** A tab when the line has one; else ";" when it has at least as many as ","; else ",". */
export function detectSeparator(firstLine: string): Separator {
  if (firstLine.includes('\t')) return '\t';
  const count = (ch: string) => firstLine.split(ch).length - 1;
  const semicolons = count(';');
  return semicolons > 0 && semicolons >= count(',') ? ';' : ',';
}

function firstLine(text: string): string {
  const end = text.search(/[\r\n]/);
  return end < 0 ? text : text.slice(0, end);
}

/**
 * Rows of cells. A cell that starts with a double quote is quoted: inside it "" is one
 * quote and separators and line breaks are text. Rows whose cells are all blank are
 * dropped, unless `keepBlankRows`: a block pasted onto a grid keeps its rows in place.
 */
export function parseDelimited(text: string, { keepBlankRows = false } = {}): string[][] {
  const sep = detectSeparator(firstLine(text));
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = '';
  let quoted = false;
  let atCellStart = true;
  let pending = false;
  const endCell = () => {
    row.push(cell);
    cell = '';
    atCellStart = true;
  };
  const endRow = () => {
    endCell();
    if (keepBlankRows || row.some((c) => c.trim() !== '')) rows.push(row);
    row = [];
    pending = false;
  };
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"') {
        if (text[i + 1] === '"') {
          cell += '"';
          i++;
        } else quoted = false;
      } else cell += ch;
      continue;
    }
    if (ch === '"' && atCellStart) {
      quoted = true;
      atCellStart = false;
      pending = true;
    } else if (ch === sep) {
      endCell();
      pending = true;
    } else if (ch === '\n' || ch === '\r') {
      if (ch === '\r' && text[i + 1] === '\n') i++;
      endRow();
    } else {
      cell += ch;
      atCellStart = false;
      pending = true;
    }
  }
  if (pending || cell !== '') endRow();
  return rows;
}
