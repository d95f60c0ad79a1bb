// The save of a dialog, as every dialog of the page does it: the form's fields are checked first
// (a refused field shows its own message, and the dialog may warn of an empty one), then the work runs
// with `saving` set, so that the dialog's button shows it is busy; a failure is shown as an error
// message with the command's text (or the dialog's own fixed text) and the dialog stays open for
// another try. The work itself shows its success and closes the dialog.

import { useCallback, useState } from 'react';
import { message } from 'antd';
import type { FormInstance } from 'antd';
import { showFailure } from './actionFeedback';
import { leftAFieldEmpty } from './fieldEntry';

export interface SaveOptions {
  // The warning shown when a required field is left empty; none by default.
  incomplete?: string;
  // The error text shown when a failure has no text of its own.
  failure?: string;
  // The error text shown for every failure, whatever the command's text.
  fixedFailure?: string;
}

export function useModalSave<Values>(form?: FormInstance<Values>) {
  const [saving, setSaving] = useState(false);

  // The checked fields, or null when a field is refused.
  const checkedValues = useCallback(
    async (incomplete?: string): Promise<Values | null> => {
      if (!form) return null;
      try {
        return await form.validateFields();
      } catch (failure) {
        if (incomplete && leftAFieldEmpty(form, failure)) message.warning(incomplete);
        return null;
      }
    },
    [form],
  );

  // Runs the work with `saving` set; answers whether it succeeded.
  const run = useCallback(async (work: () => Promise<void>, failure?: string, fixedFailure?: string): Promise<boolean> => {
    setSaving(true);
    try {
      await work();
      return true;
    } catch (error) {
      if (fixedFailure === undefined) showFailure(error, failure);
      else message.error(fixedFailure);
      return false;
    } finally {
      setSaving(false);
    }
  }, []);

  // Checks the fields, then runs the work with them.
  const submit = useCallback(
    async (work: (values: Values) => Promise<void>, options: SaveOptions = {}): Promise<boolean> => {
      const values = await checkedValues(options.incomplete);
      if (values === null) return false;
      return run(() => work(values), options.failure, options.fixedFailure);
    },
    [checkedValues, run],
  );

  return { saving, checkedValues, run, submit };
}
