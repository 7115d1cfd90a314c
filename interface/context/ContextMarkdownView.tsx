// A small viewer for the notes file: headings, quotes, tables, lists and paragraphs,
// bold and italics. Text only: nothing in the document is ever read as HTML.

import { Fragment, useMemo, type ReactNode } from 'react';
import { inlinePieces, parseMarkdown, type MarkdownBlock } from './markdownBlocks';

export function renderInlineMarkdown(text: string): ReactNode {
  return inlinePieces(text).map((piece, i) =>
    piece.kind === 'bold' ? (
      <strong key={i}>{piece.text}</strong>
    ) : piece.kind === 'italic' ? (
      <em key={i}>{piece.text}</em>
    ) : (
      <Fragment key={i}>{piece.text}</Fragment>
    ),
  );
}

function Block({ block }: { block: MarkdownBlock }) {
  switch (block.kind) {
    case 'heading': {
      const Tag = (['h1', 'h2', 'h3'] as const)[block.level - 1];
      return <Tag>{renderInlineMarkdown(block.text)}</Tag>;
    }
    case 'quote':
      return (
        <blockquote style={{ margin: '6px 0', paddingLeft: 10, borderLeft: '3px solid var(--line2)', color: 'var(--muted)' }}>
          {renderInlineMarkdown(block.text)}
        </blockquote>
      );
    case 'table':
      return (
        <table className="ctx-table">
          <thead>
            <tr>
              {block.header.map((cell, i) => (
                <th key={i}>{renderInlineMarkdown(cell)}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {block.rows.map((row, r) => (
              <tr key={r}>
                {row.map((cell, i) => (
                  <td key={i}>{renderInlineMarkdown(cell)}</td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      );
    case 'list':
      return (
        <ul>
          {block.items.map((item, i) => (
            <li key={i}>{renderInlineMarkdown(item)}</li>
          ))}
        </ul>
      );
    case 'paragraph':
      return (
        <p>
          {block.lines.map((line, i) => (
            <Fragment key={i}>
              {i > 0 && <br />}
              {renderInlineMarkdown(line)}
            </Fragment>
          ))}
        </p>
      );
  }
}

export function ContextMarkdownView({ text }: { text: string }) {
  const blocks = useMemo(() => parseMarkdown(text), [text]);
  return (
    <div className="ctx-doc">
      {blocks.map((block, i) => (
        <Block key={i} block={block} />
      ))}
    </div>
  );
}
