// The component kit's language, direction, font, size and colours, which the page's root and the
// application component give it. The kit's style sheet made when the page is built
// (kitStyleSheet.tsx) is made under these same providers.

import type { ReactNode } from 'react';
import { ConfigProvider, theme as antdTheme, type ThemeConfig } from 'antd';
import faIR from 'antd/es/locale/fa_IR';
import type { DensityPreset } from './density';

// The page's font (FontProvider sets the variable), with its fall-backs.
const KIT_FONT = 'var(--font-family, "Vazirmatn FD", "Vazirmatn", sans-serif)';

const THEME: ThemeConfig = { token: { fontFamily: KIT_FONT } };

// The page's language and direction, for the kit.
export const KIT_LANGUAGE = { locale: faIR, direction: 'rtl' } as const;

// The kit in the page's language, direction and font (whose digits are Persian).
export function PersianKit({ children }: { children: ReactNode }) {
  return (
    <ConfigProvider {...KIT_LANGUAGE} theme={THEME}>
      {children}
    </ConfigProvider>
  );
}

// The kit's size, tokens and colours for a density and a theme.
export function kitConfig(density: DensityPreset, themeName: string): { componentSize: DensityPreset['componentSize']; theme: ThemeConfig } {
  return {
    componentSize: density.componentSize,
    theme: {
      algorithm: themeName === 'dark' ? antdTheme.darkAlgorithm : antdTheme.defaultAlgorithm,
      token: {
        fontSize: density.fontSize,
        ...(density.sizeUnit ? { sizeUnit: density.sizeUnit } : {}),
        fontFamily: KIT_FONT,
      },
      components: {
        Table: {
          ...(density.tableCellPaddingBlock ? { cellPaddingBlock: density.tableCellPaddingBlock, cellPaddingBlockSM: density.tableCellPaddingBlock } : {}),
          ...(density.tableCellPaddingInline ? { cellPaddingInline: density.tableCellPaddingInline, cellPaddingInlineSM: density.tableCellPaddingInline } : {}),
        },
      },
    },
  };
}
