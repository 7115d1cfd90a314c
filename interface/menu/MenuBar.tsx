import { useEffect, useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { IS_DESKTOP } from '../ground/channel';
import { LogoMark } from '../ground/kit';
import { isTextEntryTarget, modalDialogOpen } from '../ground/keys';
import { useAppStore } from '../ground/store';
import { useWindowKeys } from '../ground/useWindowKeys';
import { checkForUpdatesNow } from '../update';
import { AboutDialog } from './AboutDialog';
import { buildMenus, globalKeyCommand, menuContext, type MenuHandlers } from './menus';
import { openMenuKey, stepActive, wrapIndex } from './menuKeys';
import { MenuPopup } from './MenuPopup';
import { ShortcutsDialog } from './ShortcutsDialog';
import { isAction } from './types';
import './menu.css';

type BarDialog = 'shortcuts' | 'about' | null;

export function MenuBar() {
  // Only for re-drawing: the items themselves read the store when a menu is drawn.
  useAppStore(useShallow((s) => [s.view, s.project, s.user, s.settings.theme, s.settings.sidebarCollapsed, s.screenActions]));
  const [open, setOpen] = useState<number | null>(null);
  const [active, setActive] = useState<number | null>(null);
  const [dialog, setDialog] = useState<BarDialog>(null);
  const barRef = useRef<HTMLDivElement>(null);
  const titleRefs = useRef<(HTMLButtonElement | null)[]>([]);

  const handlers = useMemo<MenuHandlers>(
    () => ({
      openShortcuts: () => setDialog('shortcuts'),
      openAbout: () => setDialog('about'),
      toggleMenu: () => {
        setOpen((o) => (o === null ? 0 : null));
        setActive(null);
      },
      checkForUpdates: () => void checkForUpdatesNow(),
    }),
    [],
  );
  const menus = useMemo(() => buildMenus(handlers, useAppStore.getState, IS_DESKTOP), [handlers]);
  const items = open === null ? [] : menus[open].items();

  const openMenu = (index: number | null) => {
    setOpen(index);
    setActive(null);
  };

  // The menu closes first; the action runs on the next turn so it sees the page without it.
  const choose = (index: number) => {
    const entry = items[index];
    if (!entry || !isAction(entry) || entry.disabled) return;
    openMenu(null);
    setTimeout(entry.run, 0);
  };

  const live = useRef({ items, active, open, choose });
  live.current = { items, active, open, choose };

  // The listeners live while a menu is open and read the rest through `live`.
  const anyOpen = open !== null;
  const menuCount = menus.length;
  useEffect(() => {
    if (!anyOpen) return;
    const onKey = (e: KeyboardEvent) => {
      const { items, active, open } = live.current;
      const action = openMenuKey(e);
      if (action === null || open === null) return;
      if (action === 'closeAndPass') return openMenu(null);
      e.preventDefault();
      e.stopPropagation();
      if (action === 'close') openMenu(null);
      else if (action === 'next' || action === 'previous') setActive(stepActive(items, active, action === 'next' ? 1 : -1));
      else if (action === 'nextMenu' || action === 'previousMenu') openMenu(wrapIndex(open + (action === 'nextMenu' ? 1 : -1), menuCount));
      else if (active !== null) live.current.choose(active);
    };
    const onPress = (e: MouseEvent) => {
      if (!barRef.current?.contains(e.target as Node)) openMenu(null);
    };
    const onBlur = () => openMenu(null);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('mousedown', onPress, true);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('blur', onBlur);
    };
  }, [anyOpen, menuCount]);

  useWindowKeys(
    (e) => {
      const c = globalKeyCommand(e, isTextEntryTarget(e.target));
      if (!c || (modalDialogOpen() && !c.keyOverModal) || (c.plainKey && e.defaultPrevented)) return;
      const ctx = menuContext(handlers, useAppStore.getState(), IS_DESKTOP);
      const acts = c.keyEnabled ? c.keyEnabled(ctx, e) : c.enabled(ctx);
      if (c.plainKey && !acts) return;
      e.preventDefault();
      if (acts) c.perform(ctx);
    },
    { overDialogs: true },
  );

  const anchor = open === null ? null : titleRefs.current[open]?.getBoundingClientRect();
  return (
    <>
      <div ref={barRef} className="menubar" role="menubar" aria-label="Menú de la aplicación">
        {menus.map((menu, i) => (
          <button
            key={menu.label}
            ref={(el) => {
              titleRefs.current[i] = el;
            }}
            type="button"
            role="menuitem"
            aria-haspopup="menu"
            aria-expanded={open === i}
            tabIndex={-1}
            className={`menubar-top${open === i ? ' open' : ''}${menu.bold ? ' bold' : ''}`}
            onMouseDown={(e) => {
              e.preventDefault();
              openMenu(open === i ? null : i);
            }}
            onMouseEnter={() => open !== null && open !== i && openMenu(i)}
          >
            {menu.bold && <LogoMark size={12} />}
            {menu.label}
          </button>
        ))}
        {open !== null && (
          <MenuPopup
            label={menus[open].label}
            items={items}
            active={active}
            left={anchor?.left ?? 0}
            top={barRef.current?.getBoundingClientRect().bottom ?? 26}
            onActive={setActive}
            onChoose={choose}
          />
        )}
      </div>
      {dialog === 'shortcuts' && <ShortcutsDialog onClose={() => setDialog(null)} />}
      {dialog === 'about' && <AboutDialog onClose={() => setDialog(null)} />}
    </>
  );
}
