// The dialog that adds a reminder to the chosen day or edits one: title, description, type and
// colour. The title is the only field checked; the screen runs the save.

import { useEffect, useState } from 'react';
import { Form, Input, Modal, Select, message } from 'antd';
import { submitOnEnter, useEscapeGuard, useFirstFieldFocus } from '../kit/formKeys';
import { useModalSave } from '../kit/useModalSave';
import type { CalendarReminder, CalendarReminderInput } from './calendarStore';
import { REMINDER_COLORS, REMINDER_TYPES, typeLook } from './calendarMonth';
import {
  DESCRIPTION_MAX, TITLE_MAX, draftOf, newDraft, reminderInput, withType, type ReminderDraft,
} from './reminderForm';

interface ReminderDialogProps {
  open: boolean;
  date: string;
  editing: CalendarReminder | null;
  onClose: () => void;
  // Runs the save and closes the dialog; when it rejects, its error is shown and the dialog stays
  // open for another try.
  onSave: (input: CalendarReminderInput) => Promise<void>;
}

export function ReminderDialog({ open, date, editing, onClose, onSave }: ReminderDialogProps) {
  const [draft, setDraft] = useState<ReminderDraft>(newDraft);
  const { saving, run } = useModalSave();
  const { fields, afterOpenChange } = useFirstFieldFocus(open);
  const escape = useEscapeGuard(fields, open, onClose);

  useEffect(() => {
    if (open) setDraft(editing ? draftOf(editing) : newDraft());
  }, [open, editing]);

  const save = async () => {
    const input = reminderInput(draft, date, editing);
    if (!input) {
      message.warning('عنوان یادآوری را وارد کنید');
      return;
    }
    await run(() => onSave(input), 'خطا در ذخیره');
  };

  return (
    <Modal
      open={open}
      width={420}
      title={editing ? 'ویرایش یادآوری' : 'افزودن یادآوری جدید'}
      okText="ذخیره"
      cancelText="انصراف"
      confirmLoading={saving}
      onOk={save}
      onCancel={escape.onCancel}
      afterOpenChange={afterOpenChange}
      destroyOnHidden
    >
      {escape.holder}
      <div ref={fields}>
        <Form layout="vertical" data-reminder-form onKeyDownCapture={submitOnEnter(save)}>
          <Form.Item label="عنوان">
            <Input
              value={draft.title}
              maxLength={TITLE_MAX}
              placeholder="مثال: جلسه با مشتری"
              onChange={(e) => setDraft({ ...draft, title: e.target.value })}
            />
          </Form.Item>
          <Form.Item label="توضیحات (اختیاری)">
            <Input.TextArea
              rows={3}
              value={draft.description}
              maxLength={DESCRIPTION_MAX}
              placeholder="توضیحات..."
              onChange={(e) => setDraft({ ...draft, description: e.target.value })}
            />
          </Form.Item>
          <Form.Item label="نوع رویداد">
            <Select
              value={draft.eventType}
              onChange={(type: string) => setDraft(withType(draft, type))}
              options={REMINDER_TYPES.map((t) => ({ value: t, label: typeLook(t).label }))}
            />
          </Form.Item>
          <Form.Item label="رنگ">
            <div style={{ display: 'flex', gap: 8 }} role="radiogroup" aria-label="رنگ">
              {REMINDER_COLORS.map((color) => (
                <button
                  key={color}
                  type="button"
                  role="radio"
                  aria-checked={draft.color === color}
                  aria-label={color}
                  data-swatch={color}
                  onClick={() => setDraft({ ...draft, color })}
                  style={{
                    width: 24, height: 24, borderRadius: '50%', background: color, cursor: 'pointer', padding: 0,
                    border: draft.color === color ? '2px solid #fff' : '2px solid transparent',
                    boxShadow: draft.color === color ? `0 0 0 2px ${color}` : 'none',
                  }}
                />
              ))}
            </div>
          </Form.Item>
        </Form>
      </div>
    </Modal>
  );
}
