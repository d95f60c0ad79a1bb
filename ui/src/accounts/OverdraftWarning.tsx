// The warning of a payment form whose payment would leave its cash box or bank account below zero.
// It warns and refuses nothing: the book records such a payment, and the user decides. The
// balances are read again when the form opens, so that payments made since (from this PC's other
// screens or from another PC) count.

import { useEffect } from 'react';
import { Alert } from 'antd';
import { formatMoney, type MoneyFormat } from '../kit/persian';
import { useAccountsStore, type FinancialAccount } from './accountsStore';

// What a record took out of an account when it was last saved: an edit gives it back before its
// new amount goes out.
export interface EarlierOutflow {
  accountId: number | null | undefined;
  amount: number;
}

// The balance the chosen account is left with once `amount` has gone out of it; null when no
// account of the list is chosen (the forms fill in the default account as they open).
function balanceAfterPayment(
  accounts: readonly FinancialAccount[],
  accountId: number | null | undefined,
  amount: number,
  earlier?: EarlierOutflow,
): { account: FinancialAccount; after: number } | null {
  const account = accounts.find((a) => a.id === accountId);
  if (!account) return null;
  const givenBack = earlier && earlier.accountId === account.id ? earlier.amount : 0;
  return { account, after: Number(account.balance) + givenBack - amount };
}

interface Props {
  accountId: number | null | undefined;
  // What the payment takes out of the account; 0 when it takes nothing.
  amount: number;
  earlier?: EarlierOutflow;
  money: MoneyFormat;
}

export function OverdraftWarning({ accountId, amount, earlier, money }: Props) {
  const accounts = useAccountsStore((s) => s.accounts);
  useEffect(() => {
    useAccountsStore.getState().loadAccounts().catch(() => {
      // without the balances there is nothing to warn of; the form goes on
    });
  }, []);
  const outcome = amount > 0 ? balanceAfterPayment(accounts, accountId, amount, earlier) : null;
  if (!outcome || outcome.after >= 0) return null;
  return (
    <Alert
      type="warning"
      showIcon
      data-overdraft-warning
      style={{ marginBottom: 12 }}
      message={`با این پرداخت موجودی «${outcome.account.name}» منفی می‌شود`}
      description={`موجودی فعلی: ${formatMoney(outcome.account.balance, money)} — پس از پرداخت: ${formatMoney(outcome.after, money)}`}
    />
  );
}
