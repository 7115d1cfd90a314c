import './storeForTests.testkit';
import { describe, expect, it } from 'vitest';
import { rootScreen } from './routing';
import { resolveTheme } from './theme';
import { projectShellKey, sidebarKey } from '../ground/windowKeys';
import { testProject } from '../projects/testProject.testkit';

const user = { email: 'a@b.c', name: 'Ana', method: 'password' as const };
const project = testProject();

describe('rootScreen', () => {
  it.each([
    { name: 'not ready renders nothing', state: { ready: false, user, view: { kind: 'projects' as const }, project }, out: 'nothing' },
    { name: 'no user shows sign-in', state: { ready: true, user: null, view: { kind: 'settings' as const }, project }, out: 'login' },
    { name: 'settings', state: { ready: true, user, view: { kind: 'settings' as const }, project: null }, out: 'settings' },
    {
      name: 'project view with a project',
      state: { ready: true, user, view: { kind: 'project' as const, tab: 'results' as const }, project },
      out: 'project',
    },
    {
      name: 'project view without a project falls back to the list',
      state: { ready: true, user, view: { kind: 'project' as const, tab: 'results' as const }, project: null },
      out: 'projects',
    },
    { name: 'projects list', state: { ready: true, user, view: { kind: 'projects' as const }, project }, out: 'projects' },
  ])('$name', ({ state, out }) => expect(rootScreen(state)).toBe(out));
});

describe('resolveTheme', () => {
  it.each([
    { name: 'dark', setting: 'dark' as const, light: true, out: 'dark' },
    { name: 'light', setting: 'light' as const, light: false, out: 'light' },
    { name: 'system light', setting: 'system' as const, light: true, out: 'light' },
    { name: 'system dark', setting: 'system' as const, light: false, out: 'dark' },
  ])('$name', ({ setting, light, out }) => expect(resolveTheme(setting, light)).toBe(out));
});

const press = (key: string, mods: { ctrl?: boolean; meta?: boolean; alt?: boolean } = { ctrl: true }) => ({
  key,
  ctrlKey: !!mods.ctrl,
  metaKey: !!mods.meta,
  altKey: !!mods.alt,
});

describe('window keys', () => {
  it.each([
    { name: 'Ctrl+S', e: press('s'), text: false, out: { kind: 'save' } },
    { name: 'Ctrl+Shift+S in a field still saves', e: press('S'), text: true, out: { kind: 'save' } },
    { name: 'Cmd+S', e: press('s', { meta: true }), text: false, out: { kind: 'save' } },
    { name: 'plain S', e: press('s', {}), text: false, out: null },
    { name: 'Ctrl+3', e: press('3'), text: false, out: { kind: 'tab', tab: 'analysis' } },
    { name: 'Ctrl+6', e: press('6'), text: false, out: { kind: 'tab', tab: 'context' } },
    { name: 'Ctrl+3 in a field', e: press('3'), text: true, out: null },
    { name: 'Ctrl+7', e: press('7'), text: false, out: null },
    { name: 'Ctrl+Alt+1', e: press('1', { ctrl: true, alt: true }), text: false, out: null },
  ])('project shell: $name', ({ e, text, out }) => expect(projectShellKey(e, text)).toEqual(out));

  it.each([
    { name: 'Ctrl+B', e: press('b'), text: false, out: { kind: 'sidebar' } },
    { name: 'Ctrl+Shift+B', e: press('B'), text: false, out: { kind: 'sidebar' } },
    { name: 'Ctrl+B in a field', e: press('b'), text: true, out: null },
  ])('sidebar: $name', ({ e, text, out }) => expect(sidebarKey(e, text)).toEqual(out));
});
