export { ContextMarkdownView, renderInlineMarkdown } from './ContextMarkdownView';
export { ContextTab } from './ContextTab';
export { inlinePieces, parseMarkdown, splitTableRow } from './markdownBlocks';
