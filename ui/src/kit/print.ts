// Printing: page-size presets and the attributes by which a print document declares its page,
// the frame of a print document, HTML escaping and printed cells, the PDF names of documents,
// printing through a hidden frame, and the page breaks of long ledger tables.
//
// A print document is a complete HTML text whose <html> element carries dir="rtl", lang="fa" and
// the layout attributes of printLayoutAttributes. A paginated ledger keeps its rows in
// `table.ledger tbody tr`, its heading in `.report-top`, its totals block in `.summary-box`, its
// closing line in `.report-footer` and its totals rows in `table.ledger tfoot`.

import printFontFaces from 'vazirmatn/misc/Farsi-Digits/Vazirmatn-FD-font-face.css?inline';
import { toPersianDigits } from './persian';

export type LayoutKey = 'a4_portrait' | 'a4_landscape' | 'a5_portrait' | 'a5_landscape' | 'receipt_80mm' | 'receipt_58mm';

export interface PrintLayout {
  key: string;
  pageSize: 'A4' | 'A5' | 'RECEIPT' | string;
  orientation: 'portrait' | 'landscape';
  widthMm: number;
  heightMm: number;
  contentWidthMm: number;
  kind: 'A4' | 'A5' | 'receipt' | 'custom';
}

export const printLayouts: Record<LayoutKey, PrintLayout> = {
  a4_portrait: { key: 'a4_portrait', pageSize: 'A4', orientation: 'portrait', widthMm: 210, heightMm: 297, contentWidthMm: 190, kind: 'A4' },
  a4_landscape: { key: 'a4_landscape', pageSize: 'A4', orientation: 'landscape', widthMm: 297, heightMm: 210, contentWidthMm: 277, kind: 'A4' },
  a5_portrait: { key: 'a5_portrait', pageSize: 'A5', orientation: 'portrait', widthMm: 148, heightMm: 210, contentWidthMm: 128, kind: 'A5' },
  a5_landscape: { key: 'a5_landscape', pageSize: 'A5', orientation: 'landscape', widthMm: 210, heightMm: 148, contentWidthMm: 190, kind: 'A5' },
  receipt_80mm: { key: 'receipt_80mm', pageSize: 'RECEIPT', orientation: 'portrait', widthMm: 80, heightMm: 250, contentWidthMm: 76, kind: 'receipt' },
  receipt_58mm: { key: 'receipt_58mm', pageSize: 'RECEIPT', orientation: 'portrait', widthMm: 58, heightMm: 250, contentWidthMm: 54, kind: 'receipt' },
};

export const DEFAULT_LAYOUT_KEY: LayoutKey = 'a4_portrait';
export const PRINT_FONT_FAMILY = '"Vazirmatn FD", "Vazirmatn", Tahoma, sans-serif';

export const PRINT_FRAME_ATTR = 'data-kavandpro-print-frame';
export const PAGE_LABEL_CLASS = 'kavandpro-page-break-label';
export const PAGE_GAP_CLASS = 'kavandpro-page-break-gap';
export const PAGE_BREAK_ATTR = 'data-kvp-page-break';

const isLayoutKey = (key: string): key is LayoutKey => Object.prototype.hasOwnProperty.call(printLayouts, key);

export function mmToPx(mm: number): number {
  return Math.round((mm * 96) / 25.4);
}

// Escapes a text for HTML element content and for attribute values in either kind of quotes.
export function escapeHtml(value: unknown): string {
  if (value === null || value === undefined) return '';
  return String(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

// A value printed as escaped text, or "—" when it is missing or blank.
export function printedText(value: unknown): string {
  const text = value === null || value === undefined ? '' : String(value);
  return text.trim() === '' ? '—' : escapeHtml(text);
}

// The same with Persian digits.
export const printedDigits = (value: unknown) => printedText(toPersianDigits(value));

// A text with the characters that no file system takes replaced by "-".
export const fileSafe = (text: string) => text.replace(/[\\/:*?"<>|]/g, '-');

// The PDF name of a printed document: its name made file-safe and trimmed, else the fallback.
export const pdfFileName = (name: string, fallback: string) => `${fileSafe(name).trim() || fallback}.pdf`;

export function normalizePageSize(size: unknown): 'a4' | 'a5' {
  const t = String(size ?? '').trim().toLowerCase();
  if (!t) return 'a4';
  if (isLayoutKey(t)) return printLayouts[t].pageSize === 'A5' ? 'a5' : 'a4';
  return t.includes('a5') ? 'a5' : 'a4';
}

export function normalizeOrientation(orientation: unknown): 'portrait' | 'landscape' {
  const t = String(orientation ?? '').trim().toLowerCase();
  if (!t) return 'portrait';
  if (isLayoutKey(t)) return printLayouts[t].orientation;
  if (t === 'landscape' || t.includes('land') || t === 'l' || t === 'horizontal') return 'landscape';
  return 'portrait';
}

export function resolveLayoutKey(size: unknown, orientation: unknown): string {
  const t = String(size ?? '').trim().toLowerCase();
  if (isLayoutKey(t)) return t;
  return `${normalizePageSize(size)}_${normalizeOrientation(orientation)}`;
}

export function getPrintLayout(key: unknown): PrintLayout {
  const t = String(key ?? '');
  return isLayoutKey(t) ? printLayouts[t] : printLayouts[DEFAULT_LAYOUT_KEY];
}

export function printLayoutAttributes(layout: PrintLayout): string {
  return [
    `data-print-width-mm="${Math.round(layout.widthMm)}"`,
    `data-print-height-mm="${Math.round(layout.heightMm)}"`,
    `data-print-layout="${escapeHtml(layout.key)}"`,
  ].join(' ');
}

function attributeOf(html: string, name: string): string | null {
  const m = new RegExp(`${name}\\s*=\\s*["']([^"']*)["']`, 'i').exec(html);
  return m ? m[1] : null;
}

// A whole printable document: right-to-left Persian, with the layout's page size and margins (read
// back by the preview and the PDF export), its title, its style sheet and its body.
export function printDocument(layout: PrintLayout, title: string, style: string, body: string): string {
  return `<!DOCTYPE html>
<html dir="rtl" lang="fa" ${printLayoutAttributes(layout)}>
<head>
<meta charset="utf-8">
<title>${escapeHtml(title)}</title>
<style>
${style}
</style>
</head>
<body>
${body}
</body>
</html>`;
}

export function readPrintLayout(html: string): PrintLayout {
  const width = parseInt(attributeOf(html, 'data-print-width-mm') ?? '', 10);
  const height = parseInt(attributeOf(html, 'data-print-height-mm') ?? '', 10);
  if (width > 0 && height > 0) {
    const key = attributeOf(html, 'data-print-layout') ?? '';
    if (isLayoutKey(key)) return printLayouts[key];
    return {
      key: key || 'custom',
      pageSize: 'custom',
      orientation: width > height ? 'landscape' : 'portrait',
      widthMm: width,
      heightMm: height,
      contentWidthMm: width - 20,
      kind: 'custom',
    };
  }
  return printLayouts[DEFAULT_LAYOUT_KEY];
}

export function printMarginMm(html: string): number {
  const rules = html.match(/@page\s*\{[^}]*\}/gi) ?? [];
  for (const rule of rules) {
    const m = /margin\s*:\s*(\d+(?:\.\d+)?)mm/i.exec(rule);
    if (m) return Number(m[1]);
  }
  return 10;
}

// ---- page breaks ----

export interface PageBreaks {
  pages: number;
  breakRows: HTMLTableRowElement[];
}

// What a printed page holds besides its rows, kept free below them: the page's label and the grey gap
// the preview puts after its last row (about 20 and 30 px), and the little the print's own body
// margin adds to the first page. A page that counted only its rows overflowed when printed, and the
// printer then made a page more of its own for each.
export const PAGE_END_ROOM_PX = 60;

// Which ledger rows begin a new printed page, measured in the laid-out document.
export function computePageBreaks(doc: Document, html: string): PageBreaks {
  const layout = readPrintLayout(html);
  const margin = mmToPx(printMarginMm(html));
  const usable = mmToPx(layout.heightMm) - 2 * margin;
  const rows = Array.from(doc.querySelectorAll<HTMLTableRowElement>('table.ledger tbody tr'));
  return pageBreaksOfRows(rows, usable, doc.body);
}

const heightOf = (el: Element | null | undefined) => {
  if (!el) return 0;
  const r = el.getBoundingClientRect();
  return Number.isFinite(r.height) ? r.height : 0;
};

// The breaks of rows laid out in a document whose body stands for the printed page's content: a
// page holds, within the usable height less PAGE_END_ROOM_PX, everything from its top to the
// bottom of its last row (on the first page the heading and totals above the table too), the
// table's heading row, which the printer repeats on every later page, and the table's totals rows,
// which it may repeat as well; the last page also holds what follows the last row. A row that would
// start the page it overflows (the first row, or one taller than a page) stays where it is.
export function pageBreaksOfRows(rows: HTMLTableRowElement[], usableHeight: number, body: HTMLElement | null): PageBreaks {
  if (usableHeight <= 0 || rows.length === 0) return { pages: 1, breakRows: [] };
  const bodyBox = body ? body.getBoundingClientRect() : null;
  const bodyStyle = body && body.ownerDocument.defaultView ? body.ownerDocument.defaultView.getComputedStyle(body) : null;
  const bodyTop = (bodyBox?.top ?? 0) + (parseFloat(bodyStyle?.paddingTop ?? '') || 0);
  const box = (row: HTMLTableRowElement) => {
    const r = row.getBoundingClientRect();
    return { top: r.top - bodyTop, bottom: r.bottom - bodyTop };
  };
  const tableOf = (row: HTMLTableRowElement) => row.closest('table');
  const room = usableHeight - PAGE_END_ROOM_PX;
  const breakRows: HTMLTableRowElement[] = [];
  // The page under way: where it starts, the repeated heading above its rows, its first row.
  let start = 0;
  let heading = 0;
  let first = rows[0];
  const fits = (bottom: number, row: HTMLTableRowElement) => heading + bottom - start + heightOf(tableOf(row)?.tFoot) <= room;
  for (const row of rows) {
    const { top, bottom } = box(row);
    if (row !== first && !fits(bottom, row)) {
      breakRows.push(row);
      start = top;
      heading = heightOf(tableOf(row)?.tHead);
      first = row;
    }
  }
  // The last page ends with what follows the rows; when that does not fit, the last row goes on to
  // a page of its own with it (the rows before it fitted with the totals below them).
  const last = rows[rows.length - 1];
  const bodyBottom = bodyBox && Number.isFinite(bodyBox.bottom)
    ? bodyBox.bottom - (parseFloat(bodyStyle?.paddingBottom ?? '') || 0) - bodyTop : box(last).bottom;
  if (last !== first && heading + Math.max(box(last).bottom, bodyBottom) - start > room) breakRows.push(last);
  return { pages: breakRows.length + 1, breakRows };
}

const toPersian = (n: number) => String(n).replace(/[0-9]/g, (d) => String.fromCharCode(0x06f0 + Number(d)));

export function pageLabelText(page: number, pages: number): string {
  return `صفحه ${toPersian(page)} از ${toPersian(pages)}`;
}

export function removePreviewPagination(doc: Document) {
  doc.querySelectorAll(`.${PAGE_LABEL_CLASS}, .${PAGE_GAP_CLASS}`).forEach((el) => el.remove());
  doc.querySelectorAll<HTMLElement>(`[${PAGE_BREAK_ATTR}]`).forEach((el) => {
    el.removeAttribute(PAGE_BREAK_ATTR);
    el.style.removeProperty('page-break-before');
    el.style.removeProperty('break-before');
  });
}

function spanningRow(doc: Document, className: string, cells: number, style: string, text: string) {
  const tr = doc.createElement('tr');
  tr.className = className;
  const td = doc.createElement('td');
  td.colSpan = Math.max(1, cells);
  td.setAttribute('style', style);
  td.textContent = text;
  tr.appendChild(td);
  return tr;
}

const LABEL_STYLE = 'border:none; text-align:center; font-size:9px; color:#999; padding:3px 0; background:transparent;';
const GAP_STYLE = 'border:none; height:22px; background:#e2e2e2;';

// Puts page labels and grey gaps into the previewed ledger, and marks the rows that begin pages.
export function applyPreviewPagination(doc: Document, html: string): number {
  removePreviewPagination(doc);
  const { pages, breakRows } = computePageBreaks(doc, html);
  if (pages <= 1) return pages;
  breakRows.forEach((row, i) => {
    const cells = row.cells.length;
    row.parentNode!.insertBefore(spanningRow(doc, PAGE_LABEL_CLASS, cells, LABEL_STYLE, pageLabelText(i + 1, pages)), row);
    row.parentNode!.insertBefore(spanningRow(doc, PAGE_GAP_CLASS, cells, GAP_STYLE, ''), row);
    row.style.setProperty('page-break-before', 'always');
    row.setAttribute(PAGE_BREAK_ATTR, '1');
  });
  const rows = doc.querySelectorAll<HTMLTableRowElement>('table.ledger tbody tr');
  const last = rows[rows.length - 1];
  const cells = breakRows[breakRows.length - 1].cells.length;
  last.parentNode!.insertBefore(spanningRow(doc, PAGE_LABEL_CLASS, cells, LABEL_STYLE, pageLabelText(pages, pages)), last.nextSibling);
  return pages;
}

// ---- printing through a hidden frame ----

const PRINT_FONTS_ATTR = 'data-print-fonts';

// A document as the frames of the preview, the print and the PDF lay it out: with the page's own
// faces of its print font, "Vazirmatn FD". Without them a frame falls back to a system font while
// the PDF's renderer draws each word in the page's font at the place measured in the fallback one,
// so words overlap or stand apart and the page images no longer show what the preview does. A
// document that has the faces already is given back as it is.
export function withPrintFonts(html: string): string {
  if (!printFontFaces || html.includes(PRINT_FONTS_ATTR)) return html;
  const style = `<style ${PRINT_FONTS_ATTR}>${printFontFaces}</style>`;
  const head = /<head[^>]*>/i.exec(html);
  if (head) return html.slice(0, head.index + head[0].length) + style + html.slice(head.index + head[0].length);
  const root = /<html[^>]*>/i.exec(html);
  if (root) return html.slice(0, root.index + root[0].length) + `<head>${style}</head>` + html.slice(root.index + root[0].length);
  return style + html;
}

export function waitForFrame(frame: HTMLIFrameElement): Promise<void> {
  return new Promise((resolve) => {
    const doc = frame.contentDocument;
    const fontsReady = () => {
      const current = frame.contentDocument;
      // A layout first: a face is fetched only once text laid out asks for it, and until then
      // the document's fonts count as ready.
      void current?.body?.offsetHeight;
      const fonts = current?.fonts;
      const ready = fonts?.ready ? fonts.ready.then(() => undefined, () => undefined) : Promise.resolve();
      void ready.then(() => resolve());
    };
    if (!doc || doc.readyState === 'complete') fontsReady();
    else frame.addEventListener('load', fontsReady, { once: true });
  });
}

const delay = (ms: number) => new Promise((r) => setTimeout(r, ms));

export const PRINT_END_TIMEOUT_MS = 120_000;

export async function printHtml(html: string): Promise<void> {
  document.querySelectorAll(`iframe[${PRINT_FRAME_ATTR}]`).forEach((f) => f.remove());
  const layout = readPrintLayout(html);
  const frame = document.createElement('iframe');
  frame.title = 'print-preview';
  frame.setAttribute(PRINT_FRAME_ATTR, '1');
  Object.assign(frame.style, {
    position: 'fixed', left: '-10000px', top: '0', width: `${mmToPx(layout.widthMm)}px`,
    height: `${mmToPx(layout.heightMm)}px`, border: '0', opacity: '0', pointerEvents: 'none', zIndex: '-1',
  });
  document.body.appendChild(frame);
  const maybeWindow = frame.contentWindow;
  if (!maybeWindow) {
    frame.remove();
    throw new Error('contentWindow null');
  }
  const win: Window = maybeWindow;
  try {
    win.document.open();
    win.document.write(withPrintFonts(html));
    win.document.close();
  } catch (error) {
    frame.remove();
    throw error;
  }
  await waitForFrame(frame);
  await delay(50);
  if (!frame.contentWindow) {
    frame.remove();
    return;
  }

  await new Promise<void>((resolve, reject) => {
    let done = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const media = win.matchMedia?.('print');
    const onMedia = (e: MediaQueryListEvent) => {
      if (!e.matches) setTimeout(finish, 150);
    };
    function finish() {
      if (done) return;
      done = true;
      clearTimeout(timer);
      win.removeEventListener('afterprint', finish);
      media?.removeEventListener?.('change', onMedia);
      frame.remove();
      resolve();
    }
    try {
      win.addEventListener('afterprint', finish);
      media?.addEventListener?.('change', onMedia);
      win.focus();
      win.print();
      timer = setTimeout(finish, PRINT_END_TIMEOUT_MS);
    } catch (error) {
      done = true;
      frame.remove();
      reject(error);
    }
  });
}
