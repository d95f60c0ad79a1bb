// How far a campaign's sending is. The back end tells it as the shell event "sms-campaign-progress"
// ({campaignId, done, total}: the recipients answered of all) before the first chunk and after each;
// the new-campaign tab listens while it is shown and shows the latest report while it sends. Where
// no event comes (outside the desktop window), the button's spinner alone shows that it runs.

import { useEffect, useState } from 'react';
import type { EventName, SmsCampaignProgress } from '../contract/commands';
import { listenToShellEvent } from '../kit/desktopShell';

export const SMS_CAMPAIGN_PROGRESS_EVENT = 'sms-campaign-progress' satisfies EventName;

export interface CampaignProgress {
  done: number;
  total: number;
}

// The report as the tab shows it; a payload of another shape (a back end of another version) is none.
function asProgress(payload: SmsCampaignProgress): CampaignProgress | null {
  if (!payload || typeof payload !== 'object') return null;
  const { done, total } = payload;
  const count = (v: unknown) => typeof v === 'number' && Number.isInteger(v) && v >= 0;
  return count(done) && count(total) && done <= total ? { done, total } : null;
}

// The latest report while `sending`; null before the first and once the sending has ended.
export function useCampaignProgress(sending: boolean): CampaignProgress | null {
  const [progress, setProgress] = useState<CampaignProgress | null>(null);
  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    listenToShellEvent(SMS_CAMPAIGN_PROGRESS_EVENT, (payload) => {
      const report = asProgress(payload);
      if (report) setProgress(report);
    })
      .then((fn) => (gone ? fn() : (stop = fn)))
      .catch((error) => console.error('Error listening for campaign progress:', error));
    return () => {
      gone = true;
      stop?.();
    };
  }, []);
  useEffect(() => {
    if (!sending) setProgress(null);
  }, [sending]);
  return sending ? progress : null;
}
