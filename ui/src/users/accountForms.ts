// What the account dialogs share: the field rules the back end applies too (a name that is not
// blank, a new password of at least 4 characters once trimmed), and the role choices.

import type { Rule } from 'antd/es/form';
import type { Role } from '../contract/commands';
import { ADMIN_ROLE_NAME } from './usersStore';

export const MIN_PASSWORD_CHARACTERS = 4;
export const PASSWORD_TOO_SHORT = 'رمز عبور باید حداقل ۴ کاراکتر باشد';

export const USERNAME_RULES: Rule[] = [{ required: true, whitespace: true, message: 'نام کاربری الزامی است' }];

// Characters, not UTF-16 units: four Persian letters are four characters.
export const passwordLength = (password: string) => Array.from(password.trim()).length;

// A password that, when given, is long enough; `required` also refuses an empty one.
export const passwordRules = (required: boolean): Rule[] => [
  {
    validator: async (_rule, value: string | undefined) => {
      if (!value && !required) return;
      if (passwordLength(value ?? '') < MIN_PASSWORD_CHARACTERS) throw new Error(PASSWORD_TOO_SHORT);
    },
  },
];

export const roleOptions = (roles: Role[], { withAdmin }: { withAdmin: boolean }) =>
  roles
    .filter((role) => withAdmin || role.name !== ADMIN_ROLE_NAME)
    .map((role) => ({ value: role.id, label: role.title }));

// A display name as the back end stores it: absent when blank.
export const fullNameOf = (value: string | null | undefined) => (value && value.trim() ? value : null);
