// The screens behind the routes.

import type { ComponentType } from 'react';
import { CashflowScreen } from '../cashflow/CashflowScreen';
import { AccountsPage } from '../accounts/AccountsPage';
import { CalendarScreen } from '../calendar/CalendarScreen';
import { CrmScreen } from '../crm/CrmScreen';
import { SettingsScreen } from '../settings/SettingsScreen';
import { SmsCampaignsPage } from '../sms/SmsCampaignsPage';
import { ContactLedgerPage } from '../contact_ledger/ContactLedgerPage';
import { ContactFormPage, ContactsPage } from '../contacts/ContactsPage';

export const screens: Record<string, ComponentType> = {
  contacts: ContactsPage,
  contactNew: ContactFormPage,
  contactEdit: ContactFormPage,
  contactLedger: ContactLedgerPage,
  cashflow: CashflowScreen,
  accounts: AccountsPage,
  calendar: CalendarScreen,
  crm: CrmScreen,
  smsCampaigns: SmsCampaignsPage,
  settings: SettingsScreen,
};
