// The application component: applies density and theme to the component kit, runs the start-up
// sequence, owns the list polling and the close-request handling, and renders the routes.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ConfigProvider } from 'antd';
import { AppRoutes } from './routes';
import { KIT_LANGUAGE, kitConfig } from '../kit/kitTheme';
import { BackupProgressModal } from '../backup/BackupProgressModal';
import { currentScreenWidth, densityForWidth, type DensityPreset } from '../kit/density';
import { networkMode } from '../kit/commandClient';
import { forceExit, onCloseRequested } from '../kit/desktopShell';
import { onDemand, preloadWhenIdle, useOpenedOnce } from '../kit/onDemand';
import { settingsStore, useSettingsStore } from '../settings/settingsStore';
import { SessionEndedOffer } from '../network/SessionEndedOffer';
import { refreshSharedLists } from './listRefresh';
import { startReadsOnce } from './startReads';

// The exit prompt is a chunk of its own, fetched once the page is idle.
const ExitBackupModal = onDemand(async () => (await import('./ExitBackupModal')).ExitBackupModal);

export const SHARED_POLL_MS = 10_000;
export const ANNOUNCEMENT_POLL_MS = 14_400_000;

function useDensity(): DensityPreset {
  const [preset, setPreset] = useState(() => densityForWidth(currentScreenWidth()));
  useEffect(() => {
    let frame = 0;
    const apply = () => {
      frame = 0;
      const next = densityForWidth(currentScreenWidth());
      document.documentElement.setAttribute('data-density', next.name);
      setPreset((prev) => (prev.name === next.name ? prev : next));
    };
    apply();
    const onResize = () => {
      if (!frame) frame = requestAnimationFrame(apply);
    };
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('resize', onResize);
      if (frame) cancelAnimationFrame(frame);
    };
  }, []);
  return preset;
}

export function AppShell() {
  const density = useDensity();
  const themeName = useSettingsStore((s) => s.theme);
  const promptOnClose = useSettingsStore((s) => s.closeBackupPromptEnabled);
  const activeUsers = useSettingsStore((s) => s.activeUsers);
  const selfCounted = useSettingsStore((s) => s.selfCounted);
  const [exitOpen, setExitOpen] = useState(false);
  const exitDrawn = useOpenedOnce(exitOpen);
  const exitFlowActive = useRef(false);
  const unlistenClose = useRef<(() => void) | null>(null);

  // Zoom override, settings and the start's lists (begun by the page's entry, else here); the
  // settings' timers stop when the shell goes away.
  useEffect(() => {
    startReadsOnce();
    const stopPreload = preloadWhenIdle(ExitBackupModal);
    return () => {
      stopPreload();
      settingsStore.getState().stopConnectionHeartbeat();
      settingsStore.getState().stopAutoBackupScheduler();
    };
  }, []);

  // Close requests: held for the exit prompt when it is on, else the window just closes. On a PC in
  // client mode the book is the server's: a backup here would be of this PC's own book, so the
  // window closes without the prompt (the server PC's program offers its own).
  useEffect(() => {
    let cancelled = false;
    let unlisten: (() => void) | null = null;
    onCloseRequested((event) => {
      if (!promptOnClose || networkMode === 'client') return;
      event.preventDefault();
      if (exitFlowActive.current) return;
      exitFlowActive.current = true;
      setExitOpen(true);
    })
      .then((fn) => {
        if (cancelled) fn();
        else {
          unlisten = fn;
          unlistenClose.current = fn;
        }
      })
      .catch((error) => console.error('Error registering close listener:', error));
    return () => {
      cancelled = true;
      unlisten?.();
      if (unlistenClose.current === unlisten) unlistenClose.current = null;
    };
  }, [promptOnClose]);

  // Lists whenever the number of active users changes while others share the book (the start's
  // lists are read with the settings, above); polling while it is above 1. The counts before the
  // first heartbeat's (the store's default, the connection's state, which does not count this page
  // yet) are the start's, not changes: the count the first heartbeat answers, this page with the
  // others, is the one later changes are told from, and the start's lists are not read twice.
  const listedUsers = useRef<number | null>(null);
  useEffect(() => {
    if (!selfCounted) return;
    const before = listedUsers.current;
    listedUsers.current = activeUsers;
    if (before !== null && Math.max(before, activeUsers) > 1) refreshSharedLists.all();
  }, [activeUsers, selfCounted]);
  useEffect(() => {
    const announcements = setInterval(() => void refreshSharedLists.announcements(), ANNOUNCEMENT_POLL_MS);
    let poll: ReturnType<typeof setInterval> | null = null;
    const onFocus = () => refreshSharedLists.all();
    if (activeUsers > 1) {
      poll = setInterval(onFocus, SHARED_POLL_MS);
      window.addEventListener('focus', onFocus);
    }
    return () => {
      clearInterval(announcements);
      if (poll) clearInterval(poll);
      window.removeEventListener('focus', onFocus);
    };
  }, [activeUsers]);

  const exitProgram = useCallback(async () => {
    unlistenClose.current?.();
    unlistenClose.current = null;
    try {
      await forceExit();
    } catch (error) {
      console.error('Error exiting:', error);
    }
  }, []);

  const cancelExit = useCallback(() => {
    exitFlowActive.current = false;
    setExitOpen(false);
  }, []);

  const leave = useCallback(() => {
    setExitOpen(false);
    void exitProgram();
  }, [exitProgram]);

  // The kit's language and settings, one provider for the whole page: each of the kit's providers
  // works out the whole set of the kit's tokens for its theme, so a provider of the language around
  // this one (as the page's root had) cost one more set for the same styles. The settings and the
  // screens are kept from render to render: the shell draws itself again when the count of active
  // users or the exit prompt changes, and the screens are then left alone (a new settings object
  // would have drawn every component of the kit again).
  const config = useMemo(() => kitConfig(density, themeName), [density, themeName]);
  const screens = useMemo(
    () => (
      <>
        <BackupProgressModal />
        <SessionEndedOffer />
        <AppRoutes />
      </>
    ),
    [],
  );

  return (
    <ConfigProvider {...KIT_LANGUAGE} {...config}>
      {exitDrawn && <ExitBackupModal open={exitOpen} onCancel={cancelExit} onExit={leave} />}
      {screens}
    </ConfigProvider>
  );
}
