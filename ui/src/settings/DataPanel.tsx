// The backup and database panel: where the book is and when it was last backed up; backup,
// restore, sample data and emptying the book; the automatic backup's settings. On a PC in client
// mode the book is the server's: the panel shows its state and says that the rest is done on the
// server PC, and offers nothing that would act on this PC's own book in its place.

import { useState, type ReactNode } from 'react';
import { Alert, Button, Descriptions, Modal, Space, Tag, Typography, message } from 'antd';
import { CloudDownloadOutlined, CloudUploadOutlined, DatabaseOutlined, DeleteOutlined } from '@ant-design/icons';
import { showFailure } from '../kit/actionFeedback';
import { networkMode } from '../kit/commandClient';
import { forceExit } from '../kit/desktopShell';
import { FilePath } from '../kit/FilePath';
import { toPersianDigits } from '../kit/persian';
import { AutoBackupBox, shownTime } from './AutoBackupBox';
import { ClearAllDataDialog } from './ClearAllDataDialog';
import { settingsStore, useSettingsStore } from './settingsStore';
import type { SampleDataResult } from '../contract/commands';
import type { RestoreQuestion } from './settingsEnvironment';

// The question before a restore: which backup replaces the book in use, and that the book in use
// stays where it is, its path on a line of its own. Only "بازیابی" goes on.
function restoreQuestionText({ createdAt, currentPath }: RestoreQuestion): ReactNode {
  const when = shownTime(createdAt);
  return (
    <div data-restore-question>
      <p>
        {when
          ? `دیتابیس در حال استفاده جای خود را به پشتیبان ${when} می‌دهد و آنچه پس از آن ثبت شده است در برنامه دیده نمی‌شود.`
          : 'دیتابیس در حال استفاده جای خود را به فایل انتخاب‌شده می‌دهد؛ تاریخ این پشتیبان در آن نوشته نشده است.'}
      </p>
      <p style={{ marginBottom: 0 }}>دیتابیس فعلی پاک نمی‌شود و در همین مسیر می‌ماند:</p>
      <p>{currentPath ? <FilePath path={currentPath} /> : '—'}</p>
    </div>
  );
}

// What a PC in client mode is told in place of the book's actions.
export const SERVER_BOOK_ACTIONS_TEXT =
  'این رایانه با دیتابیس رایانه سرور کار می‌کند؛ پشتیبان‌گیری، بازیابی، داده‌های نمونه، خالی‌کردن دیتابیس و پشتیبان خودکار آن در برنامه رایانه سرور انجام می‌شود.';

function DatabaseStatus() {
  const exists = useSettingsStore((s) => s.databaseFileExists);
  const lastBackup = useSettingsStore((s) => shownTime(s.lastBackup));
  const path = useSettingsStore((s) => s.databasePath);
  return (
    <Descriptions bordered size="small" column={2} data-database-status
      items={[
        {
          key: 'state', label: 'وضعیت',
          children: exists ? <Tag color="green">موجود</Tag> : <Tag color="red">یافت نشد</Tag>,
        },
        {
          key: 'last', label: 'آخرین پشتیبان',
          children: lastBackup ? <Tag color="green" data-last-backup>{lastBackup}</Tag> : <Tag data-last-backup>—</Tag>,
        },
        {
          key: 'path', label: 'مسیر', span: 2,
          children: <Typography.Text data-database-path>{path ? <FilePath path={path} /> : '—'}</Typography.Text>,
        },
      ]}
    />
  );
}

// After a restore the program must start again: the only way on is to close it.
function RestoreDoneDialog({ open }: { open: boolean }) {
  const exit = () => {
    forceExit().catch(() => message.error('بستن برنامه انجام نشد؛ لطفاً به‌صورت دستی برنامه را ببندید.'));
  };
  return (
    <Modal open={open} title="بازیابی با موفقیت انجام شد" closable={false} maskClosable={false} keyboard={false}
      footer={<Button type="primary" onClick={exit}>بستن برنامه</Button>}>
      <p data-restore-done>برای اعمال کامل تغییرات، لازم است برنامه بسته شود و مجدداً اجرا کنید.</p>
    </Modal>
  );
}

function SampleDataDialogs({ asking, onCancel, onConfirm, made }: {
  asking: boolean; onCancel: () => void; onConfirm: () => void; made: SampleDataResult | null;
}) {
  const count = (n: unknown) => toPersianDigits(Number(n) || 0);
  return (
    <>
      <Modal open={asking} title="ایجاد داده‌های نمونه" onCancel={onCancel} destroyOnHidden
        footer={[
          <Button key="cancel" onClick={onCancel}>انصراف</Button>,
          <Button key="create" type="primary" onClick={onConfirm}>ایجاد داده‌های نمونه</Button>,
        ]}>
        <p>چند طرف‌حساب، یک دوره تنخواه، شارژ، هزینه، حساب بانکی و یادآور آزمایشی ایجاد می‌شود. این کار فقط روی دیتابیس خالی انجام می‌شود.</p>
      </Modal>
      <Modal open={made !== null} title="داده‌های نمونه ایجاد شد" closable={false} maskClosable={false} keyboard={false}
        footer={<Button type="primary" onClick={() => settingsStore.getState().reloadPage()}>بارگذاری مجدد برنامه</Button>}>
        {made && (
          <p data-sample-made>
            {`${count(made.contacts)} طرف‌حساب، ${count(made.incomes)} شارژ، ${count(made.expenses)} هزینه و ${count(made.reminders)} یادآور ثبت شد.`}
          </p>
        )}
      </Modal>
    </>
  );
}

export function DataPanel() {
  return networkMode === 'client' ? <ServerBookDataPanel /> : <OwnBookDataPanel />;
}

// The server's book, seen from a PC in client mode: its state, and where its actions are done.
function ServerBookDataPanel() {
  return (
    <div data-settings-panel="data">
      <Alert type="info" showIcon style={{ marginBottom: 12 }} message={<span data-server-pc-only>{SERVER_BOOK_ACTIONS_TEXT}</span>} />
      <DatabaseStatus />
    </div>
  );
}

function OwnBookDataPanel() {
  const [modal, modalHolder] = Modal.useModal();
  const [restored, setRestored] = useState(false);
  const [askingSample, setAskingSample] = useState(false);
  const [makingSample, setMakingSample] = useState(false);
  const [sampleMade, setSampleMade] = useState<SampleDataResult | null>(null);
  const [clearOpen, setClearOpen] = useState(false);

  // A cancelled dialog answers success false and shows nothing.
  const backup = async () => {
    try {
      const answer = await settingsStore.getState().backupDatabase();
      if ('success' in answer && answer.success) {
        // The path reads left to right inside the Persian sentence, its leading slash where it belongs.
        message.success(
          <span>
            {`پشتیبان ذخیره شد (${toPersianDigits(answer.attachmentCount ?? 0)} مدرک پیوست): `}
            <FilePath path={answer.path ?? ''} />
          </span>,
        );
      }
    } catch (error) {
      showFailure(error);
    }
  };

  const restore = async () => {
    try {
      const answer = await settingsStore.getState().restoreDatabase(
        (question) =>
          new Promise<boolean>((resolve) => {
            // A file that is no backup is not restored: the user is told so, and that is all.
            if (question.notABackup !== null) {
              modal.warning({
                title: 'بازیابی پشتیبان',
                content: <p data-restore-question data-not-a-backup>{question.notABackup}</p>,
                okText: 'بستن',
              });
              resolve(false);
              return;
            }
            modal.confirm({
              title: 'بازیابی پشتیبان',
              content: restoreQuestionText(question),
              okText: 'بازیابی',
              cancelText: 'انصراف',
              width: 520,
              onOk: () => resolve(true),
              onCancel: () => resolve(false),
            });
          }),
      );
      if ('success' in answer && answer.success) setRestored(true);
    } catch (error) {
      showFailure(error);
    }
  };

  const createSample = async () => {
    setAskingSample(false);
    setMakingSample(true);
    try {
      setSampleMade(await settingsStore.getState().createSampleData());
    } catch (error) {
      showFailure(error);
    } finally {
      setMakingSample(false);
    }
  };

  return (
    <div data-settings-panel="data">
      <Alert type="info" showIcon style={{ marginBottom: 12 }} message="فایل پشتیبان شامل دیتابیس و همه مدارک پیوست است." />
      <DatabaseStatus />
      <Space wrap style={{ marginTop: 12 }}>
        <Button type="primary" icon={<CloudDownloadOutlined />} onClick={backup}>پشتیبان‌گیری</Button>
        <Button icon={<CloudUploadOutlined />} onClick={restore}>بازیابی</Button>
        <Button icon={<DatabaseOutlined />} loading={makingSample} onClick={() => setAskingSample(true)}>ایجاد داده‌های نمونه</Button>
        <Button danger icon={<DeleteOutlined />} onClick={() => setClearOpen(true)}>خالی‌کردن دیتابیس</Button>
      </Space>
      <AutoBackupBox />
      <ClearAllDataDialog open={clearOpen} onClose={() => setClearOpen(false)} />
      {modalHolder}
      <RestoreDoneDialog open={restored} />
      <SampleDataDialogs asking={askingSample} onCancel={() => setAskingSample(false)} onConfirm={createSample} made={sampleMade} />
    </div>
  );
}
