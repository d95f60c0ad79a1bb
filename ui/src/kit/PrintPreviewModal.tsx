// The print preview: the document in a frame sized to its page, with "print" and "PDF" buttons.
// A paginated preview shows where the printed pages of a ledger begin.

import { useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { Button, Modal, message } from 'antd';
import { applyPreviewPagination, mmToPx, printHtml, readPrintLayout, waitForFrame, withPrintFonts } from './print';
import { renderPdf, savePdf } from './pdfExport';

interface Props {
  open: boolean;
  html: string | null | undefined;
  title?: string;
  fileName?: string;
  extra?: ReactNode;
  paginate?: boolean;
  onClose: () => void;
}

export const PREVIEW_WIDTH_PX = 920;

export function PrintPreviewModal({ open, html, title = 'پیش‌نمایش چاپ', fileName = 'report.pdf', extra, paginate = false, onClose }: Props) {
  const frameRef = useRef<HTMLIFrameElement | null>(null);
  const [savingPdf, setSavingPdf] = useState(false);
  const layout = useMemo(() => readPrintLayout(html ?? ''), [html]);
  const shown = useMemo(() => (html ? withPrintFonts(html) : ''), [html]);
  const widthPx = mmToPx(layout.widthMm);
  const heightPx = mmToPx(layout.heightMm);
  const scale = Math.min(1, PREVIEW_WIDTH_PX / widthPx);

  const onFrameLoad = useCallback(async () => {
    const frame = frameRef.current;
    if (!frame || !html) return;
    await waitForFrame(frame);
    const doc = frame.contentDocument;
    if (!doc) return;
    // Let the frame grow to its content so that long reports scroll in the preview box.
    if (paginate) applyPreviewPagination(doc, html);
    frame.style.height = `${Math.max(heightPx, doc.documentElement.scrollHeight)}px`;
  }, [html, paginate, heightPx]);

  const print = async () => {
    if (!html) return;
    const doc = frameRef.current?.contentDocument;
    const source = paginate && doc ? `<!DOCTYPE html>\n${doc.documentElement.outerHTML}` : html;
    try {
      await printHtml(source);
    } catch (error) {
      message.error(error instanceof Error ? error.message : String(error));
    }
  };

  const downloadPdf = async () => {
    if (!html) return;
    setSavingPdf(true);
    try {
      const result = await savePdf(await renderPdf(html), fileName);
      if (result.saved) message.success('فایل PDF ذخیره شد');
    } catch (error) {
      message.error((error instanceof Error && error.message) || (error ? String(error) : '') || 'ذخیره PDF انجام نشد');
    } finally {
      setSavingPdf(false);
    }
  };

  return (
    <Modal
      open={open}
      title={title}
      width={1100}
      onCancel={onClose}
      destroyOnHidden
      footer={[
        <Button key="print" disabled={!html} onClick={print}>چاپ</Button>,
        <Button key="pdf" disabled={!html} loading={savingPdf} onClick={downloadPdf}>دانلود PDF</Button>,
        <Button key="close" type="primary" onClick={onClose}>بستن</Button>,
      ]}
    >
      {extra}
      <div className="invoice-print-preview">
        {html && (
          <div style={{ width: widthPx * scale, margin: '0 auto' }}>
            <iframe
              ref={frameRef}
              title="print-preview"
              className="invoice-print-preview__iframe"
              srcDoc={shown}
              onLoad={onFrameLoad}
              style={{ width: widthPx, height: heightPx, transform: `scale(${scale})`, transformOrigin: 'top right' }}
            />
          </div>
        )}
      </div>
    </Modal>
  );
}
