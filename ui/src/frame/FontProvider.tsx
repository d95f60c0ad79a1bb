// The page's font: always "Vazirmatn FD" (Persian digit shapes), stored for the next start.

import { createContext, useContext, useEffect, type ReactNode } from 'react';

export const APP_FONT = 'Vazirmatn FD';
export const FONT_CHOICES = ['Vazirmatn FD', 'Vazirmatn'] as const;

function applyFont() {
  document.documentElement.style.setProperty('--font-family', APP_FONT);
  document.body.style.fontFamily = APP_FONT;
  try {
    window.localStorage.setItem('font_family', APP_FONT);
  } catch {
    // not kept: the same font is set at every start anyway
  }
}

interface FontContextValue {
  fontFamily: string;
  setFontFamily: (font: string) => void;
  fonts: readonly string[];
}

const FontContext = createContext<FontContextValue>({ fontFamily: APP_FONT, setFontFamily: () => {}, fonts: FONT_CHOICES });

export function FontProvider({ children }: { children: ReactNode }) {
  useEffect(applyFont, []);
  return (
    <FontContext.Provider value={{ fontFamily: APP_FONT, setFontFamily: applyFont, fonts: FONT_CHOICES }}>
      {children}
    </FontContext.Provider>
  );
}

export const useFont = () => useContext(FontContext);
