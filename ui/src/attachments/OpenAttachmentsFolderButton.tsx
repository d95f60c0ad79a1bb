// The settings screen's button that shows the attachments folder (beside the book in use) in the
// system's file manager.

import { Button } from 'antd';
import { FolderOpenOutlined } from '@ant-design/icons';
import { showFailure } from '../kit/actionFeedback';
import { useAttachmentsStore } from './attachmentsStore';

export function OpenAttachmentsFolderButton() {
  const open = () =>
    useAttachmentsStore.getState().openAttachmentsFolder().catch((error) => showFailure(error, 'باز کردن پوشه ناموفق بود'));
  return (
    <Button icon={<FolderOpenOutlined />} onClick={open}>
      باز کردن پوشه مدارک
    </Button>
  );
}
