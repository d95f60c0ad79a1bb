// The print preview of a contact's statements, with the report and the page orientation chosen
// above it. Choosing a report takes that report's own orientation.

import { useMemo } from 'react';
import { Alert, Select, Space } from 'antd';
import { PrintPreviewModal } from '../kit/PrintPreviewModal';
import { errorText } from '../kit/commandClient';
import { REPORTS, previewTitle, reportFileName, reportOf, statementHtml, type Orientation, type ReportKey, type StatementInput } from './statementReports';

interface Props {
  open: boolean;
  reportKey: ReportKey;
  orientation: Orientation;
  input: StatementInput;
  onChange: (reportKey: ReportKey, orientation: Orientation) => void;
  onClose: () => void;
}

export function StatementPreview({ open, reportKey, orientation, input, onChange, onClose }: Props) {
  const built = useMemo(() => {
    if (!open) return { html: null, error: null };
    try {
      return { html: statementHtml(reportKey, orientation, input), error: null };
    } catch (error) {
      return { html: null, error: errorText(error, 'خطا در ساخت پیش‌نمایش گزارش') };
    }
  }, [open, reportKey, orientation, input]);

  const selectors = (
    <Space style={{ marginBottom: 12 }} wrap data-statement-selectors>
      <span>نوع گزارش</span>
      <Select<ReportKey>
        value={reportKey}
        style={{ width: 160 }}
        onChange={(key) => onChange(key, reportOf(key).orientation)}
        options={REPORTS.map((r) => ({ value: r.key, label: r.label }))}
        data-report-select
      />
      <span>جهت صفحه</span>
      <Select<Orientation>
        value={orientation}
        style={{ width: 120 }}
        onChange={(o) => onChange(reportKey, o)}
        options={[{ value: 'landscape', label: 'افقی' }, { value: 'portrait', label: 'عمودی' }]}
        data-orientation-select
      />
      {built.error && <Alert type="error" showIcon message={built.error} />}
    </Space>
  );

  return (
    <PrintPreviewModal
      open={open}
      html={built.html}
      title={previewTitle(reportKey)}
      fileName={reportFileName(reportKey, input.contact?.name, input.contactId)}
      extra={selectors}
      paginate
      onClose={onClose}
    />
  );
}
