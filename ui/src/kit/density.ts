// Density presets chosen by screen width, and the zoom override of the settings screen.

import { setWebviewZoom } from './desktopShell';

export type DensityName = 'compact' | 'mid' | 'normal';

export interface DensityPreset {
  name: DensityName;
  componentSize: 'small' | 'middle';
  fontSize: number;
  sizeUnit?: number;
  tableCellPaddingBlock?: number;
  tableCellPaddingInline?: number;
}

export const DENSITY_PRESETS: Record<DensityName, DensityPreset> = {
  compact: { name: 'compact', componentSize: 'small', fontSize: 13, sizeUnit: 3, tableCellPaddingBlock: 6, tableCellPaddingInline: 8 },
  mid: { name: 'mid', componentSize: 'middle', fontSize: 13, tableCellPaddingBlock: 7 },
  normal: { name: 'normal', componentSize: 'middle', fontSize: 14 },
};

export function densityForWidth(width: number): DensityPreset {
  if (width < 1400) return DENSITY_PRESETS.compact;
  if (width < 1500) return DENSITY_PRESETS.mid;
  return DENSITY_PRESETS.normal;
}

// The screen's width, else the window's inner width, else 1600.
export function currentScreenWidth(): number {
  if (typeof window === 'undefined') return 1600;
  return window.screen?.width || window.innerWidth || 1600;
}

export const ZOOM_OVERRIDE_KEY = 'uiZoomOverride';

export const ZOOM_OVERRIDE_CHOICES: ReadonlyArray<{ value: number | null; label: string }> = [
  { value: null, label: 'خودکار' },
  { value: 0.75, label: '۷۵٪' },
  { value: 0.85, label: '۸۵٪' },
  { value: 1, label: '۱۰۰٪' },
  { value: 1.1, label: '۱۱۰٪' },
  { value: 1.25, label: '۱۲۵٪' },
];

export function readZoomOverride(): number | null {
  try {
    const stored = window.localStorage.getItem(ZOOM_OVERRIDE_KEY);
    const n = stored === null || stored.trim() === '' ? NaN : Number(stored);
    return Number.isFinite(n) && n > 0 ? n : null;
  } catch {
    return null;
  }
}

export function automaticZoom(width: number = (typeof window !== 'undefined' && window.screen?.width) || 1920): number {
  return width < 1400 ? 0.85 : 1;
}

function applyZoomQuietly(factor: number) {
  setWebviewZoom(factor).catch(() => {});
}

export function setZoomOverride(factor: number): void {
  try {
    window.localStorage.setItem(ZOOM_OVERRIDE_KEY, String(factor));
  } catch {
    // the choice then lasts until the page is reloaded
  }
  applyZoomQuietly(factor);
}

export function clearZoomOverride(): void {
  try {
    window.localStorage.removeItem(ZOOM_OVERRIDE_KEY);
  } catch {
    // nothing stored that could be removed
  }
  applyZoomQuietly(automaticZoom());
}

// The zoom at start-up: the stored override, else the automatic value.
export function applyStartupZoom(): void {
  applyZoomQuietly(readZoomOverride() ?? automaticZoom());
}
