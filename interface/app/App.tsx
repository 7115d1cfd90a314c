import { useEffect } from 'react';
import { ToastStack } from '../ground/kit/ToastStack';
import { ProjectShell } from './project/ProjectShell';
import { rootScreen } from './routing';
import { ServeRefusalBanner } from './ServeRefusalBanner';
import { SidebarLayout } from './sidebar/SidebarLayout';
import { ScreenBoundary } from './ScreenBoundary';
import { DonationHost, LoginScreen, MenuBar, ProjectsScreen, SettingsScreen, TO_PROJECTS, UpdateHost } from './screens';
import { useAppStore } from './store';
import { useResolvedTheme } from './theme';

function Screen() {
  const screen = useAppStore((s) => rootScreen(s));
  const view = useAppStore((s) => s.view);
  const projectId = useAppStore((s) => s.project?.id);
  switch (screen) {
    case 'login':
      return (
        <ScreenBoundary key="login">
          <LoginScreen />
        </ScreenBoundary>
      );
    case 'settings':
      return (
        <SidebarLayout active="settings">
          <ScreenBoundary key="settings" leave={TO_PROJECTS}>
            <SettingsScreen />
          </ScreenBoundary>
        </SidebarLayout>
      );
    case 'project':
      return view.kind === 'project' ? (
        <ScreenBoundary key="project" resetOn={projectId} leave={TO_PROJECTS}>
          <ProjectShell tab={view.tab} />
        </ScreenBoundary>
      ) : null;
    default:
      return (
        <SidebarLayout active="projects">
          <ScreenBoundary key="projects">
            <ProjectsScreen />
          </ScreenBoundary>
        </SidebarLayout>
      );
  }
}

export function App() {
  const ready = useAppStore((s) => s.ready);
  const theme = useResolvedTheme();

  useEffect(() => {
    void useAppStore.getState().init();
  }, []);

  useEffect(() => {
    document.documentElement.setAttribute('data-theme', theme);
  }, [theme]);

  if (!ready) return null;
  return (
    <>
      <div className="app-root" style={{ display: 'flex', flexDirection: 'column', height: '100%' }}>
        <MenuBar />
        <ServeRefusalBanner />
        <div style={{ flex: 1, minHeight: 0, display: 'flex' }}>
          <Screen />
        </div>
      </div>
      <DonationHost />
      <UpdateHost />
      <ToastStack />
    </>
  );
}
