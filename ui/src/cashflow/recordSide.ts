// Reads the fields an expense and an income name each after its own side.

import type { Expense, Income } from '../contract/commands';

// The fields each kind names after its own side: the record's number and day, and its party (the
// supplier of an expense, the customer of an income).
export interface RecordSide {
  number: string;
  date: string;
  partyName: string | null;
  partyPhone: string | null;
  partyAddress: string | null;
}

export const isIncome = (record: Expense | Income): record is Income => 'income_number' in record;

export const sideOf = (record: Expense | Income): RecordSide =>
  isIncome(record)
    ? {
      number: record.income_number, date: record.income_date,
      partyName: record.customer_name, partyPhone: record.customer_phone, partyAddress: record.customer_address,
    }
    : {
      number: record.expense_number, date: record.expense_date,
      partyName: record.supplier_name, partyPhone: record.supplier_phone, partyAddress: record.supplier_address,
    };
