// The contact list's spreadsheet import: the layout guide, the file, the window with the counts and
// the two options, and the closing message.

import { useState } from 'react';
import { Alert, Button, Checkbox, Modal, Progress, Space, Typography, message } from 'antd';
import { FileExcelOutlined } from '@ant-design/icons';
import { toPersianDigits } from '../kit/persian';
import { useContactsStore } from './contactsStore';
import {
  IMPORT_FAILED_MESSAGE, importContacts, importResultMessage, parseWorkbook, prepareRows, type ParsedRow,
} from './contactImport';

const READ_FAILED_MESSAGE = 'خواندن فایل اکسل ناموفق بود';

// A failure's own message; a command's refusal (plain text) and a message-less failure get the
// screen's sentence.
const failureText = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

export function ContactImport() {
  const [modal, holder] = Modal.useModal();
  const [rows, setRows] = useState<ParsedRow[] | null>(null);
  const [skipDuplicates, setSkipDuplicates] = useState(true);
  const [mergeTags, setMergeTags] = useState(true);
  const [importing, setImporting] = useState(false);
  // Rows done of the prepared rows while an import runs.
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const counts = rows ? prepareRows(rows) : null;

  const readFile = async () => {
    const store = useContactsStore.getState();
    try {
      const path = await store.pickImportFile();
      if (!path) return;
      const bytes = await store.readImportFile(path);
      let parsed: ParsedRow[];
      try {
        parsed = await parseWorkbook(bytes, path);
      } catch (error) {
        message.error(failureText(error, READ_FAILED_MESSAGE));
        return;
      }
      if (parsed.length === 0) {
        message.warning('ردیفی برای ورود یافت نشد');
        return;
      }
      setSkipDuplicates(true);
      setMergeTags(true);
      setRows(parsed);
    } catch (error) {
      message.error(failureText(error, READ_FAILED_MESSAGE));
    }
  };

  const showGuide = () => {
    modal.confirm({
      title: 'راهنمای ورود اشخاص از اکسل',
      width: 620,
      okText: 'انتخاب فایل',
      cancelText: 'انصراف',
      icon: null,
      content: (
        <div data-import-guide>
          <p>
            فایل اکسل باید در <b>ردیف اول</b> عنوان ستون‌ها را داشته باشد:
          </p>
          <div data-import-columns style={{ background: '#f5f5f5', padding: 8, borderRadius: 6, marginBottom: 8 }}>
            <b>نام</b> | <b>تلفن</b> | <b>برچسب</b> | ...
          </div>
          <ul>
            <li>
              ستون <b>نام</b> الزامی است.
            </li>
            <li>
              در ستون <b>برچسب</b> هر برچسب را در یک خط جداگانه یا با کاما (،) جدا کنید.
            </li>
            <li>سایر ستون‌ها اختیاری: شماره اقتصادی، کد ملی، استان، شهرستان، نشانی، کد پستی، شماره ثبت.</li>
          </ul>
        </div>
      ),
      onOk: () => {
        void readFile();
      },
    });
  };

  const start = async () => {
    if (!rows || !counts) return;
    if (counts.prepared.length === 0 && counts.invalid.length > 0) {
      message.error(`هیچ ردیف معتبری نبود. نمونه خطا: ${counts.invalid[0].message}`);
      return;
    }
    setImporting(true);
    // The list is read once, after the last row, also when a row failed: the rows before it are
    // stored. The contact list's page follows it.
    const readList = () => {
      useContactsStore.getState().fetchContacts().catch(() => {
        // the store keeps the failed reading's text for the list
      });
    };
    try {
      const result = await importContacts(counts.prepared, counts.invalid.length, { skipDuplicates, mergeTags }, (done, total) =>
        setProgress({ done, total }),
      );
      readList();
      setRows(null);
      const outcome = importResultMessage(result);
      if (outcome.kind === 'success') message.success(outcome.text);
      else message.warning(outcome.text);
    } catch (error) {
      readList();
      message.error(failureText(error, IMPORT_FAILED_MESSAGE));
    } finally {
      setImporting(false);
      setProgress(null);
    }
  };

  return (
    <>
      {holder}
      <Button icon={<FileExcelOutlined />} onClick={showGuide}>
        ورود از اکسل
      </Button>
      <Modal
        title="ورود اشخاص از اکسل"
        open={rows !== null}
        width={640}
        okText="شروع ورود"
        cancelText="انصراف"
        confirmLoading={importing}
        onOk={() => void start()}
        onCancel={() => {
          if (!importing) setRows(null);
        }}
        maskClosable={false}
      >
        <Space direction="vertical" style={{ width: '100%' }} data-import-dialog>
          <Alert
            type="info"
            message="راهنمای فایل اکسل"
            description={
              <ul style={{ margin: 0 }}>
                <li>
                  ستون <b>نام</b> الزامی است.
                </li>
                <li>
                  در ستون <b>برچسب</b> هر برچسب را در یک خط یا با کاما (،) جدا کنید.
                </li>
                <li>ستون‌های اختیاری: تلفن، شماره اقتصادی، کد ملی، استان، شهرستان، نشانی، کد پستی، شماره ثبت.</li>
              </ul>
            }
          />
          {counts && (
            <Typography.Text data-import-counts>
              {`${toPersianDigits(counts.prepared.length)} ردیف معتبر`}
              {counts.invalid.length > 0 ? ` — ${toPersianDigits(counts.invalid.length)} ردیف نامعتبر` : ''}
            </Typography.Text>
          )}
          {progress && (
            <div data-import-progress>
              <Progress
                percent={progress.total > 0 ? Math.floor((progress.done * 100) / progress.total) : 0}
                showInfo={false}
              />
              <Typography.Text>{`${toPersianDigits(progress.done)} از ${toPersianDigits(progress.total)} ردیف`}</Typography.Text>
            </div>
          )}
          <Checkbox checked={skipDuplicates} onChange={(e) => setSkipDuplicates(e.target.checked)}>
            رد کردن اشخاص تکراری (بر اساس تلفن یا نام)
          </Checkbox>
          <Checkbox checked={mergeTags} disabled={skipDuplicates} onChange={(e) => setMergeTags(e.target.checked)}>
            برای اشخاص موجود، برچسب‌های جدید با قبلی ادغام شود
          </Checkbox>
        </Space>
      </Modal>
    </>
  );
}
