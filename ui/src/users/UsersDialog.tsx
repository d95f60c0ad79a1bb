// The frame of the users panel's dialogs: a title, the form (its first field focused as the dialog
// opens), "انصراف" and the dialog's own button, busy while its save runs. The content is made afresh
// at each opening unless `keepMounted` (a form that an effect fills while the dialog is closed).

import type { ReactNode } from 'react';
import { Modal } from 'antd';
import { useFirstFieldFocus } from '../kit/formKeys';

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
  const { fields, afterOpenChange } = useFirstFieldFocus(open);
  return (
    <Modal
      afterOpenChange={afterOpenChange}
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
      <div ref={fields}>{children}</div>
    </Modal>
  );
}
