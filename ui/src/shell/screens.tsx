// The screens behind the routes. A screen that is not built yet shows a placeholder with its
// route's name; replace the placeholder with the screen's component as it arrives.

import type { ComponentType } from 'react';
import { Placeholder } from './Placeholder';
import { CashflowScreen } from '../cashflow/CashflowScreen';
import { AccountsPage } from '../accounts/AccountsPage';
import { CalendarScreen } from '../calendar/CalendarScreen';
import { CrmScreen } from '../crm/CrmScreen';
import { SettingsScreen } from '../settings/SettingsScreen';
import { SmsCampaignsPage } from '../sms/SmsCampaignsPage';
import { ContactLedgerPage } from '../contact_ledger/ContactLedgerPage';

const placeholder = (name: string): ComponentType => () => <Placeholder name={name} />;

export const screens: Record<string, ComponentType> = {
  contacts: placeholder('contacts'),
  contactNew: placeholder('contacts/new'),
  contactEdit: placeholder('contacts/edit'),
  contactLedger: ContactLedgerPage,
  cashflow: CashflowScreen,
  accounts: AccountsPage,
  calendar: CalendarScreen,
  crm: CrmScreen,
  smsCampaigns: SmsCampaignsPage,
  settings: SettingsScreen,
};
