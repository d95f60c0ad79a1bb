// Contacts: the customers and suppliers of the fund, with up to three phones and three bank
// accounts stored as JSON lists in their row. The bodies behind get_contacts, get_contacts_page,
// add_contact, update_contact and delete_contact, also called by the LAN dispatch. A contact's tags
// are written only by the tags area (set_contact_tags); the contact list reads their names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "areas/contacts/contact_inputs.h"
#include "areas/contacts/contact_records.h"
#include "areas/contacts/contact_rows.h"

namespace varqesh {

class AppHandle;
class Connection;

inline constexpr const char* kContactHasDocumentsText =
    "این شخص دارای اسناد است و نمی‌توان آن را حذف کرد";
inline constexpr const char* kContactMissingText = "شخص یافت نشد";
inline constexpr const char* kContactHasMovementsText =
    "این شخص دارای گردش مالی (دریافت/پرداخت، طلب/بدهی یا چک) است و نمی‌توان آن را حذف کرد";

// Each phone trimmed, empty ones dropped, order kept, at most the first three kept.
std::vector<std::string> clean_contact_phones(const std::vector<std::string>& phones);

// True when each of its fields is absent or empty after trimming.
bool is_blank_bank_account(const BankAccount& account);

// Blank accounts dropped, order kept, at most the first three kept; the kept fields stay exactly as
// sent.
std::vector<BankAccount> clean_contact_bank_accounts(const std::vector<BankAccount>& accounts);

// Every contact with its tag names, by name (byte order). A row that does not read fails the list
// with its text.
std::vector<Contact> get_contacts(AppHandle& app);

// A contact's money figures as the contact list shows them. The area that keeps the contacts'
// ledgers (areas/contact_ledger) computes them and installs its readers at start-up:
//   const ContactFiguresRegistrar reg({&contact_list_figures, &contact_list_summaries});
// The readers run on the caller's connection, under the caller's lock and inside its transaction.
struct ContactFigures {
  int64_t net_balance = 0;  // above 0 the contact owes the business, below 0 it is owed
  int64_t manual_payment_total = 0;
  std::optional<Json> summary;  // every figure as the page reads them beside the contact, when read with these
};
using ContactFigureMap = std::unordered_map<int64_t, ContactFigures>;
struct ContactFiguresReaders {
  // An entry for each listed contact (in any order) that has figures, and for no other; a contact
  // without one has zeros. `every`: the list holds every contact of the book.
  ContactFigureMap (*figures)(Connection& conn, const std::vector<int64_t>& contact_ids, bool every) = nullptr;
  // The summary of each listed contact that has an entry in `figures` (which the first reader gave
  // in the same transaction).
  std::unordered_map<int64_t, Json> (*summaries)(Connection& conn, const std::vector<int64_t>& contact_ids,
                                                 const ContactFigureMap& figures) = nullptr;
};

// Installs the readers and gives those installed before (null when none were).
ContactFiguresReaders install_contact_figures_reader(ContactFiguresReaders readers);

struct ContactFiguresRegistrar {
  explicit ContactFiguresRegistrar(ContactFiguresReaders readers) { install_contact_figures_reader(readers); }
};

inline constexpr const char* kContactSortText = "ترتیب فهرست اشخاص نامعتبر است";

// One page of the contact list: {"rows":[...],"total":N,"totals":{"debt":D,"credit":C,"payment":P}}.
// Each row is the contact as get_contacts lists it with one more key, "summary": its figures, or null
// when it has none. `total` counts every contact the query matches and `totals` adds up their
// figures (debt what they owe, credit what they are owed, payment what was paid to them by hand),
// all from one read of the book. The page's bounds are refused as for every page
// (records/page_query.h), an unknown sort with kContactSortText.
Json get_contacts_page(AppHandle& app, const ContactQuery& query);

// Stores a new contact of type 'customer' and gives its id. The name is trimmed (a blank name is the
// page's check, stored as the empty text), every other text is trimmed or NULL; the main phone is
// the first cleaned phone, else the given phone_fax. `created_by` is the current user, if any. The
// input's tags are not used. One statement: on failure nothing is stored.
int64_t add_contact(AppHandle& app, const ContactInput& contact, std::optional<int64_t> created_by);

// Rewrites the contact's fields as add_contact stores them; type, creation time, creator and tags
// stay. An id that names no contact (never stored, or deleted meanwhile from another PC) fails with
// kContactMissingText and changes nothing.
void update_contact(AppHandle& app, int64_t id, const ContactInput& contact);

// Deletes a contact that no document, manual payment, manual debt or cheque names, refusing first
// for documents (kContactHasDocumentsText), then for the rest (kContactHasMovementsText). A contact
// that holds an imprest period or received a passed-on cheque is refused by the database's foreign
// key ("FOREIGN KEY constraint failed"). Its tag links and CRM notes go with it; an id that names no
// contact is no error.
void delete_contact(AppHandle& app, int64_t id);

}  // namespace varqesh
