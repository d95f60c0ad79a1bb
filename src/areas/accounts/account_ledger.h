// One account's ledger as the accounts screen shows it, and the deletion of one ledger entry.
//
// Deleting an entry sets the account's balance right and, by mode, either detaches the entry's
// source (the money leaves the account, the source record stays and no longer names an account) or
// deletes the source with what hangs on it. A transfer is always removed whole, a cashed cheque can
// only be undone whole, and opening balances are never deleted here (the account form changes them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "areas/accounts/account_records.h"

namespace varqesh {

class AppHandle;
class Connection;

inline constexpr const char* kLedgerEntryNotFoundText = "تراکنش یافت نشد";
inline constexpr const char* kOpeningEntryNotDeletableText =
    "موجودی اولیه از اینجا حذف نمی‌شود؛ از فرم ویرایش حساب استفاده کنید";
inline constexpr const char* kChequeNeedsFullDeleteText =
    "برای چک باید حالت «حذف کامل» انتخاب شود (چک به وضعیت قبل برمی‌گردد)";
inline constexpr const char* kDocumentPaymentNotFoundText = "پرداخت فاکتور یافت نشد";
// "حذف برای نوع «<source type>» پشتیبانی نمی‌شود"
std::string unsupported_source_type_text(const std::string& source_type);

// Every entry of an active account, newest date first (text order), then the newest id first, each
// with the name of the other party and, for a manual payment, the numbers of the invoices it settled
// joined by ",". "حساب یافت نشد" for an account that is missing or inactive. One consistent read.
std::vector<AccountLedgerEntry> get_account_ledger(AppHandle& app, int64_t account_id);
// The same entries as JSON text written row by row in the answer's key order: what the command
// answers.
JsonText account_ledger_text(AppHandle& app, int64_t account_id);

// Deletes one entry: detach (`cascade` false) or full delete (`cascade` true) of its source, by the
// steps the source's owning area registered (areas/accounts/ledger_sources.h); an entry without a
// source id just goes. All changes are one transaction; on any refusal or failure the book is as it
// was. A source type no area registered is refused with unsupported_source_type_text.
void delete_account_ledger_entry(AppHandle& app, int64_t entry_id, bool cascade);

}  // namespace varqesh
