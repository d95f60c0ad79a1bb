// Transfers between two financial accounts. A transfer is one row of account_transfers and a pair of
// "transfer" ledger entries with the transfer's id as their source: money out of the source account,
// the same money into the destination account, each naming the other account as its counterparty.
// Cancelling removes the row and both entries, which gives both balances back.
#pragma once

#include <cstdint>

#include "areas/accounts/account_records.h"

namespace varqesh {

class AppHandle;

inline constexpr const char* kTransferSameAccountText =
    "حساب مبدأ و مقصد نمی‌توانند یکسان باشند";
inline constexpr const char* kTransferDateRequiredText = "تاریخ انتقال الزامی است";
inline constexpr const char* kTransferAmountNotPositiveText = "مبلغ انتقال باید بیشتر از صفر باشد";
inline constexpr const char* kTransferInsufficientText = "موجودی حساب مبدأ کافی نیست";
inline constexpr const char* kTransferNotFoundText = "انتقال یافت نشد یا قبلاً لغو شده";
// The description both entries carry when the transfer has none.
inline constexpr const char* kTransferDefaultDescription = "انتقال بین حساب‌ها";

// Records the transfer and posts its two entries in one transaction. Refusals, in this order: the
// same account on both sides, a blank date, an amount of zero or less, an amount above the money
// ceiling (all before the book is touched); then either account missing or inactive ("حساب یافت
// نشد") and a source balance below the amount. The date and description are stored trimmed; a blank
// description is stored as NULL and posted as kTransferDefaultDescription.
void transfer_between_accounts(AppHandle& app, const AccountTransferInput& transfer);

// Removes the transfer and both of its entries in one transaction. Neither account is checked for
// being active, and the destination may go below zero. kTransferNotFoundText for an unknown id.
void cancel_account_transfer(AppHandle& app, int64_t transfer_id);

}  // namespace varqesh
