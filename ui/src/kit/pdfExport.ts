// PDF files made in the page from the same HTML documents that are printed: the document is laid
// out in a hidden frame, drawn page by page to images and placed in a PDF as full-page JPEGs.
// The renderer and the PDF writer are loaded when the first PDF is made.

import { hasDesktopBridge } from './commandClient';
import { askPathAndWrite } from './saveFile';
import { computePageBreaks, mmToPx, pageLabelText, readPrintLayout, waitForFrame, withPrintFonts } from './print';

export const RENDER_SCALE = Math.max(2, (typeof window !== 'undefined' && window.devicePixelRatio) || 1);

let libraries: Promise<[typeof import('html2canvas').default, typeof import('jspdf').jsPDF]> | null = null;
function loadLibraries() {
  libraries ??= Promise.all([import('html2canvas').then((m) => m.default), import('jspdf').then((m) => m.jsPDF)]);
  return libraries;
}

const nextFrame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));
const twoFrames = async () => {
  await nextFrame();
  await nextFrame();
};

export type SaveResult = { saved: true; path?: string } | { saved: false; cancelled: true };

// The height of one page in image pixels, for an image as wide as the page.
export function pageHeightInImagePixels(imageWidth: number, widthMm: number, heightMm: number): number {
  return Math.round((imageWidth * heightMm) / widthMm);
}

// The slices of a tall image, each at most one page high; the last holds what remains, unless
// that is no more than `leftover` pixels: the page sizes are whole pixels on screen and not in
// millimetres, so a document exactly one page high measures a fraction of a pixel more.
export function sliceHeights(imageHeight: number, sliceHeight: number, leftover = 0): number[] {
  const slices: number[] = [];
  for (let y = 0; y < imageHeight; y += sliceHeight) {
    const h = Math.min(sliceHeight, imageHeight - y);
    if (slices.length > 0 && h <= leftover) break;
    slices.push(h);
  }
  return slices;
}

// Splits ledger rows into pages at the break rows; a break at a page that holds nothing yet is skipped.
export function splitRowsIntoPages<T>(rows: T[], breakRows: T[]): T[][] {
  const breaks = new Set(breakRows);
  const pages: T[][] = [[]];
  for (const row of rows) {
    if (breaks.has(row) && pages[pages.length - 1].length > 0) pages.push([]);
    pages[pages.length - 1].push(row);
  }
  return pages;
}

// The renderer draws on a canvas of this page, which takes each word's face from this page's fonts:
// every face the frame laid its text out in is loaded here as well before a page is drawn, else the
// words of a weight this page has not used yet would be drawn in a fallback font.
async function loadFacesOf(doc: Document) {
  const wanted: string[] = [];
  doc.fonts?.forEach((face) => {
    if (face.status === 'loaded') wanted.push(`${face.style} ${face.weight} 16px "${face.family.replace(/["']/g, '')}"`);
  });
  await Promise.all(wanted.map((font) => document.fonts.load(font).catch(() => [])));
}

function canvasContext(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('امکان تولید تصویر صفحه برای PDF وجود ندارد');
  return ctx;
}

export async function renderPdf(html: string): Promise<ArrayBuffer> {
  const [html2canvas, JsPdf] = await loadLibraries();
  const layout = readPrintLayout(html);
  const W = layout.widthMm;
  const H = layout.heightMm;
  const orientation = W > H ? 'landscape' : 'portrait';
  const frame = document.createElement('iframe');
  frame.title = 'invoice-pdf-render';
  Object.assign(frame.style, {
    position: 'fixed', right: '0', bottom: '0', width: `${mmToPx(W)}px`, height: `${mmToPx(H)}px`,
    border: '0', opacity: '0', pointerEvents: 'none', zIndex: '-1',
  });
  document.body.appendChild(frame);
  try {
    const win = frame.contentWindow;
    if (!win) throw new Error('امکان ایجاد پیش‌نمایش PDF وجود ندارد');
    win.document.open();
    win.document.write(withPrintFonts(html));
    win.document.close();
    await waitForFrame(frame);
    await twoFrames();
    const doc = win.document;
    const body = doc.body;
    if (!body) throw new Error('محتوای گزارش برای تولید PDF در دسترس نیست');
    await loadFacesOf(doc);

    const pdf = new JsPdf({ orientation, unit: 'mm', format: [W, H], compress: true });
    const render = () =>
      html2canvas(body, {
        scale: RENDER_SCALE,
        useCORS: true,
        logging: false,
        backgroundColor: '#ffffff',
        width: doc.documentElement.scrollWidth,
        height: doc.documentElement.scrollHeight,
        windowWidth: doc.documentElement.scrollWidth,
        windowHeight: doc.documentElement.scrollHeight,
      });

    if (doc.querySelector('table.ledger')) {
      const rows = Array.from(doc.querySelectorAll<HTMLTableRowElement>('table.ledger tbody tr'));
      const pages = splitRowsIntoPages(rows, computePageBreaks(doc, html).breakRows);
      const show = (selector: string, visible: boolean) =>
        doc.querySelectorAll<HTMLElement>(selector).forEach((el) => { el.style.display = visible ? '' : 'none'; });
      for (let p = 0; p < pages.length; p += 1) {
        const n = pages.length;
        show('.report-top, .summary-box', p === 0);
        show('.report-footer, table.ledger tfoot', p === n - 1);
        const onPage = new Set(pages[p]);
        rows.forEach((row) => { row.style.display = onPage.has(row) ? '' : 'none'; });
        await twoFrames();
        const image = await render();
        const canvas = document.createElement('canvas');
        const pageHeight = pageHeightInImagePixels(image.width, W, H);
        canvas.width = image.width;
        canvas.height = Math.max(image.height, pageHeight);
        const ctx = canvasContext(canvas);
        ctx.fillStyle = '#ffffff';
        ctx.fillRect(0, 0, canvas.width, canvas.height);
        ctx.drawImage(image, 0, 0);
        if (n > 1) {
          const fontPx = Math.round(12 * RENDER_SCALE);
          ctx.font = `${fontPx}px Tahoma, Arial, sans-serif`;
          ctx.fillStyle = '#999999';
          ctx.textAlign = 'center';
          ctx.fillText(pageLabelText(p + 1, n), canvas.width / 2, canvas.height - fontPx);
        }
        if (p > 0) pdf.addPage([W, H], orientation);
        // A page image taller than the page is made smaller as a whole, in the middle of the page's
        // width, never squeezed in its height alone.
        const width = (W * pageHeight) / canvas.height;
        pdf.addImage(canvas.toDataURL('image/jpeg', 0.98), 'JPEG', (W - width) / 2, 0, width, H, undefined, 'FAST');
      }
    } else {
      const image = await render();
      const slice = (H * image.width) / W;
      // What the rounding of the frame to whole pixels adds: under one CSS pixel.
      const pixelsPerCssPixel = image.width / mmToPx(W);
      let y = 0;
      sliceHeights(image.height, slice, pixelsPerCssPixel).forEach((h, i) => {
        const canvas = document.createElement('canvas');
        canvas.width = image.width;
        canvas.height = Math.ceil(h);
        const ctx = canvasContext(canvas);
        ctx.fillStyle = '#ffffff';
        ctx.fillRect(0, 0, canvas.width, canvas.height);
        ctx.drawImage(image, 0, y, image.width, h, 0, 0, image.width, h);
        if (i > 0) pdf.addPage([W, H], orientation);
        pdf.addImage(canvas.toDataURL('image/jpeg', 0.98), 'JPEG', 0, 0, W, (h * W) / image.width, undefined, 'FAST');
        y += h;
      });
    }
    return pdf.output('arraybuffer');
  } finally {
    frame.remove();
  }
}

interface SavePickerWindow {
  showSaveFilePicker?: (options: unknown) => Promise<{ name: string; createWritable(): Promise<{ write(d: unknown): Promise<void>; close(): Promise<void> }> }>;
}

export async function savePdf(data: ArrayBuffer | Uint8Array, fileName: string): Promise<SaveResult> {
  const name = fileName.trim() ? fileName : 'invoice.pdf';
  const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
  if (hasDesktopBridge()) {
    const path = await askPathAndWrite({
      dialog: 'save_pdf_file_dialog', extension: '.pdf', proposedName: name, bytes, form: 'bytes',
    });
    return path === null ? { saved: false, cancelled: true } : { saved: true, path };
  }
  const picker = (window as unknown as SavePickerWindow).showSaveFilePicker;
  if (picker) {
    try {
      const handle = await picker({ suggestedName: name, types: [{ description: 'PDF', accept: { 'application/pdf': ['.pdf'] } }] });
      const writable = await handle.createWritable();
      await writable.write(bytes);
      await writable.close();
      return { saved: true, path: handle.name };
    } catch (error) {
      if (error instanceof DOMException && error.name === 'AbortError') return { saved: false, cancelled: true };
      throw error;
    }
  }
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'application/pdf' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
  URL.revokeObjectURL(url);
  return { saved: true };
}
