// The contact form in a window: for a new contact or for one to edit. It closes itself on a click
// of its own buttons only, and forgets its content when it closes.

import { Modal } from 'antd';
import { useEscapeGuard, useFirstFieldFocus } from '../kit/formKeys';
import { toPersianDigits } from '../kit/persian';
import { ContactForm } from './ContactForm';

interface Props {
  open: boolean;
  contactId?: number | null;
  // The window's title when it is not the list's own ("شخص جدید" / "ویرایش شخص شماره …").
  title?: string;
  initialName?: string;
  onClose: () => void;
  onSaved: (id: number) => void;
}

export function ContactFormDialog({ open, contactId = null, title, initialName, onClose, onSaved }: Props) {
  const heading = title ?? (contactId ? `ویرایش شخص شماره ${toPersianDigits(contactId)}` : 'شخص جدید');
  const { fields, afterOpenChange } = useFirstFieldFocus(open);
  const escape = useEscapeGuard(fields, open, onClose);
  return (
    <Modal title={heading} open={open} width={820} footer={null} maskClosable={false} destroyOnHidden onCancel={escape.onCancel}
      afterOpenChange={afterOpenChange}>
      {escape.holder}
      <div ref={fields}>
        {open && (
          <ContactForm dialog contactId={contactId} initialName={initialName} onCancel={onClose} onSuccess={onSaved} />
        )}
      </div>
    </Modal>
  );
}
