// The root of the page: error boundary, font, the component kit in right-to-left Persian, router.

import { ConfigProvider } from 'antd';
import faIR from 'antd/es/locale/fa_IR';
import { BrowserRouter } from 'react-router-dom';
import { AppErrorBoundary } from './AppErrorBoundary';
import { FontProvider } from './FontProvider';
import { AppShell } from './AppShell';

export function Root() {
  return (
    <AppErrorBoundary>
      <FontProvider>
        <ConfigProvider
          locale={faIR}
          direction="rtl"
          theme={{ token: { fontFamily: 'var(--font-family, "Vazirmatn FD", "Vazirmatn", sans-serif)' } }}
        >
          <BrowserRouter>
            <AppShell />
          </BrowserRouter>
        </ConfigProvider>
      </FontProvider>
    </AppErrorBoundary>
  );
}
