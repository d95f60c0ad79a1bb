// Records as the book answers them, for the page's tests: every member present, with plain values
// a test overrides where it matters. Each is typed by the program's command contract, so a member
// renamed there fails the tests that name it.

import type { Expense, FinancialAccount, ImprestPeriod, Income } from '../contract/commands';

export function expenseRow(overrides: Partial<Expense> = {}): Expense {
  return {
    id: 1, expense_number: 'EXP-000001', expense_date: '2024-03-20', category_id: 1, category_name: 'ایاب و ذهاب', amount: 1000,
    total_amount: 1000, description: null, payment_method: 'cash', payment_status: 'paid', reference_number: null,
    receipt_number: null, supplier_name: null, supplier_phone: null, supplier_address: null, tax_amount: 0, notes: null,
    created_at: '2024-03-20 10:00:00', imprest_period_id: null, account_id: null, ...overrides,
  };
}

export function incomeRow(overrides: Partial<Income> = {}): Income {
  return {
    id: 1, income_number: 'INC-000001', income_date: '2024-03-20', category_id: 10, category_name: 'شارژ', amount: 1000,
    total_amount: 1000, description: null, payment_method: 'cash', payment_status: 'received', reference_number: null,
    receipt_number: null, customer_name: null, customer_phone: null, customer_address: null, tax_amount: 0, notes: null,
    created_at: '2024-03-20 10:00:00', imprest_period_id: null, account_id: null, ...overrides,
  };
}

export function accountRow(overrides: Partial<FinancialAccount> = {}): FinancialAccount {
  return {
    id: 1, name: 'صندوق', account_type: 'cash', initial_balance: 0, balance: 0, bank_name: null, account_number: null,
    card_number: null, iban: null, branch_name: null, color: null, is_default: false, is_active: true, notes: null,
    created_at: '2024-03-20 10:00:00', ...overrides,
  };
}

export function imprestPeriodRow(overrides: Partial<ImprestPeriod> = {}): ImprestPeriod {
  return {
    id: 1, period_number: 'IMP-0001', title: 'دوره یک', holder_contact_id: null, holder_name: null, account_id: null,
    start_date: '2024-03-20', end_date: null, cap_amount: 0, opening_amount: 0, status: 'open', settled_at: null,
    settlement_amount: null, notes: null, created_at: '2024-03-20 10:00:00', spent_amount: 0, charged_amount: 0,
    remaining_amount: 0, expense_count: 0, ...overrides,
  };
}
