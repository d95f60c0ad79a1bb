// The contact ledger: what the office owes its contacts and they owe it. For now only the manual
// debt that an unpaid expense records to its payee.

import { create } from 'zustand';
import { invokeCommand } from '../shell/commandClient';

// A payable debt to a contact; the back end keeps its remaining amount and status.
export interface ManualDebtInput {
  contact_id: number;
  amount: number;
  issue_date: string;
  due_date: string | null;
  description: string | null;
}

interface ContactLedgerState {
  // Answers the new debt's id.
  createManualDebt: (debt: ManualDebtInput) => Promise<number>;
}

export const useContactLedgerStore = create<ContactLedgerState>()(() => ({
  createManualDebt: (debt) => invokeCommand<number>('create_manual_debt_command', { debt }),
}));
