// The screens behind the routes. The first screen (cashflow) is in the page's first script; every
// other one is a chunk of its own, loaded from the page's files when its route is first opened, so
// that the start parses, compiles and holds only what the first screen draws.

import type { ComponentType } from 'react';
import { CashflowScreen } from '../cashflow/CashflowScreen';
import { onDemand } from '../kit/onDemand';

// A screen loaded on first use.
const later = (load: () => Promise<ComponentType>): ComponentType => onDemand(load);

const contactsChunk = () => import('../contacts/ContactsPage');
// One component for both form routes, as before: moving from one to the other keeps the form.
const contactForm = later(async () => (await contactsChunk()).ContactFormPage);

export const screens: Record<string, ComponentType> = {
  contacts: later(async () => (await import('./ContactsScreen')).ContactsScreen),
  contactNew: contactForm,
  contactEdit: contactForm,
  contactLedger: later(async () => (await import('../contact_ledger/ContactLedgerPage')).ContactLedgerPage),
  cashflow: CashflowScreen,
  accounts: later(async () => (await import('../accounts/AccountsPage')).AccountsPage),
  calendar: later(async () => (await import('../calendar/CalendarScreen')).CalendarScreen),
  crm: later(async () => (await import('../crm/CrmScreen')).CrmScreen),
  smsCampaigns: later(async () => (await import('../sms/SmsCampaignsPage')).SmsCampaignsPage),
  settings: later(async () => (await import('./SettingsScreen')).SettingsScreen),
};
