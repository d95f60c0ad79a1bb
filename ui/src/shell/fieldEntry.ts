// What the typed-entry fields (dates, amounts) hand to their form when the text the user typed is
// not a value they can take: the text itself and why it is refused. The form then refuses to save
// through `entryRules`, and the field keeps showing the text, so that nothing the user did not
// type is ever stored in its place.

import type { Rule } from 'antd/es/form';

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
