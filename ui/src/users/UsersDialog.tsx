// The frame of the users panel's dialogs: a title, the form, "انصراف" and the dialog's own button,
// busy while its save runs. The content is made afresh at each opening unless `keepMounted` (a form
// that an effect fills while the dialog is closed).

import type { ReactNode } from 'react';
import { Modal } from 'antd';

interface Props {
  title: string;
  open: boolean;
  okText: string;
  saving: boolean;
  onOk: () => void;
  onClose: () => void;
  keepMounted?: boolean;
  children: ReactNode;
}

export function UsersDialog({ title, open, okText, saving, onOk, onClose, keepMounted = false, children }: Props) {
  return (
    <Modal
      title={title}
      open={open}
      width={460}
      onCancel={onClose}
      onOk={onOk}
      okText={okText}
      cancelText="انصراف"
      okButtonProps={{ loading: saving }}
      destroyOnHidden={!keepMounted}
      forceRender={keepMounted}
    >
      {children}
    </Modal>
  );
}
