export { DETECTION_WORDS, MARK_WORDS, markActions, type MarkActions, type MarkEdits } from './markActions';
export { ActionToolButton, ToolButton } from './ToolButton';
export { QuickCountToolButton, ToolWords, WorkspaceToolbar, type WorkspaceTool } from './WorkspaceToolbar';
