// What the typed-entry fields (dates, amounts) hand to their form when the text the user typed is
// not a value they can take: the text itself and why it is refused. The form then refuses to save
// through `entryRules`, and the field keeps showing the text, so that nothing the user did not
// type is ever stored in its place.

import type { FormInstance, Rule } from 'antd/es/form';

export class RefusedEntry {
  constructor(
    readonly text: string,
    readonly reason: string,
  ) {}
}

export const isRefusedEntry = (value: unknown): value is RefusedEntry => value instanceof RefusedEntry;

const refusedEntryRule: Rule = {
  validator: (_, value) => (isRefusedEntry(value) ? Promise.reject(new Error(value.reason)) : Promise.resolve()),
};

// The rules of a typed-entry field: required with the given message (or the kit's own when `true`),
// and never a refused text.
export function entryRules(required?: string | true): Rule[] {
  if (required === undefined) return [refusedEntryRule];
  return [required === true ? { required: true } : { required: true, message: required }, refusedEntryRule];
}

// Whether a failed check of a form's fields found a field left empty. A form warns that its
// required fields are to be filled in only then: a field that is filled but refused (an amount of
// 12.7) shows its own error, and a second message beside it would send the user looking for an
// empty field that is not there. A failure that names no field counts as one left empty.
export function leftAFieldEmpty(form: Pick<FormInstance, 'getFieldValue'>, failure: unknown): boolean {
  const fields = (failure as { errorFields?: Array<{ name: (string | number)[] }> } | null)?.errorFields;
  if (!Array.isArray(fields) || fields.length === 0) return true;
  return fields.some(({ name }) => {
    const value: unknown = form.getFieldValue(name);
    if (value === null || value === undefined) return true;
    if (typeof value === 'string') return value.trim() === '';
    return Array.isArray(value) && value.length === 0;
  });
}
