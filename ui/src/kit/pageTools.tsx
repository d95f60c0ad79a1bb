// The page's own export and print functions under one global name, so that the browser tests can
// drive the PDF, the workbook and the print preview with documents of their own, apart from any
// screen. They reach nothing the screens cannot: every call still goes through the same commands
// and dialogs. Loaded on first use, but for
// the kit's parts the preview needs, which the first screen has loaded already: imported here by
// name, since a dynamic import of the whole kit would put every one of its components into the
// page's first script.

import { createRoot } from 'react-dom/client';
import { ConfigProvider } from 'antd';
import faIR from 'antd/es/locale/fa_IR';

export interface PageTools {
  renderPdf: (html: string) => Promise<ArrayBuffer>;
  savePdf: (data: ArrayBuffer, fileName: string) => Promise<unknown>;
  buildWorkbook: (sheets: unknown) => Promise<Uint8Array>;
  writeSpreadsheet: (bytes: Uint8Array, name: string) => Promise<string | null>;
  // Opens the print preview of a document in a root of its own; answers a function that closes it.
  openPrintPreview: (html: string, options?: { paginate?: boolean; title?: string; fileName?: string }) => Promise<() => void>;
}

async function openPrintPreview(html: string, options: { paginate?: boolean; title?: string; fileName?: string } = {}) {
  const { PrintPreviewModal } = await import('./PrintPreviewModal');
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  const close = () => {
    root.unmount();
    host.remove();
  };
  root.render(
    <ConfigProvider locale={faIR} direction="rtl">
      <PrintPreviewModal open html={html} onClose={close} {...options} />
    </ConfigProvider>,
  );
  return close;
}

export function installPageTools() {
  const tools: PageTools = {
    renderPdf: async (html) => (await import('./pdfExport')).renderPdf(html),
    savePdf: async (data, name) => (await import('./pdfExport')).savePdf(data, name),
    buildWorkbook: async (sheets) => (await import('./spreadsheetExport')).buildWorkbook(sheets as never),
    writeSpreadsheet: async (bytes, name) => (await import('./spreadsheetExport')).writeSpreadsheet(bytes, name),
    openPrintPreview,
  };
  Object.defineProperty(window, '__varqeshPageTools', { value: Object.freeze(tools), configurable: false });
}
