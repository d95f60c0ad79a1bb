// The root of the page: error boundary, font, router; the application component gives the component
// kit its right-to-left Persian (AppShell.tsx).

import type { ReactNode } from 'react';
import { ConfigProvider, theme as antdTheme } from 'antd';
import { BrowserRouter } from 'react-router-dom';
import { AppErrorBoundary } from './AppErrorBoundary';
import { FontProvider } from './FontProvider';
import { AppShell } from './AppShell';
import { PersianKit } from '../kit/kitTheme';
import { useSettingsStore } from '../settings/settingsStore';

// The light or dark colours of the chosen theme, for what is drawn outside the page's tree.
function ChosenColours({ children }: { children: ReactNode }) {
  const dark = useSettingsStore((s) => s.theme === 'dark');
  return <ConfigProvider theme={{ algorithm: dark ? antdTheme.darkAlgorithm : antdTheme.defaultAlgorithm }}>{children}</ConfigProvider>;
}

// Messages and notifications opened by the kit's static calls are drawn outside the page's tree;
// they get the same language, direction, font and colours as the rest of the page.
ConfigProvider.config({
  holderRender: (children) => (
    <PersianKit>
      <ChosenColours>{children}</ChosenColours>
    </PersianKit>
  ),
});

export function Root() {
  return (
    <AppErrorBoundary>
      <FontProvider>
        <BrowserRouter>
          <AppShell />
        </BrowserRouter>
      </FontProvider>
    </AppErrorBoundary>
  );
}
