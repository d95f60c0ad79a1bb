// Looking after the book as a whole: filling an empty book with a small demonstration set, and
// clearing every business record so the book is as a new one.
//
// Both are desktop-only commands (the LAN route refuses them by name), each a plain function of the
// application handle that the desktop dispatcher runs and the LAN dispatch may call alike. Both
// change many tables and are all or nothing: the sample set is written in one transaction, and
// clearing empties and reseeds the tables in one transaction before it touches a single file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "db/record_fields.h"
#include "util/json.h"

namespace varqesh {

class AppHandle;
class Connection;

inline constexpr const char* kSampleDataRefusedText =
    "برای جلوگیری از ترکیب داده واقعی و آزمایشی، ابتدا دیتابیس را خالی کنید";

// ---- Sample data --------------------------------------------------------------------------------

// What create_sample_data wrote: always 3 contacts, 4 expenses, 1 income and 2 reminders. JSON keys
// in this order.
struct SampleDataResult {
  int64_t contacts = 3;
  int64_t expenses = 4;
  int64_t incomes = 1;
  int64_t reminders = 2;
  Json to_json() const;
  static constexpr const char* ts_name = "SampleDataResult";
  static const RecordTable<SampleDataResult>& table();
};

// The "YYYY-MM-DD" date `days` days before the base date "YYYY-MM-DD" (after it for a negative
// number). An unreadable base fails.
std::string date_days_ago(const std::string& base, int days);

// The id of the top-level income category "شارژ نمونه" (matched without U+200C); the no-rows text
// when there is none.
int64_t sample_income_category_id(Connection& conn);

// Writes the demonstration set, dated from today's local date: a bank account with its balance, three
// contacts (the first holds the imprest period and the tag "نمونه"), the sample categories and tags
// (reused when a name exists already), an open imprest period, its top-up income, four expenses,
// their ledger entries and two reminders. Refused with kSampleDataRefusedText while the book holds
// any contact, expense, income or imprest period. One transaction under the book's lock: on any
// failure nothing is written and the database's text is the answer.
SampleDataResult create_sample_data(AppHandle& app);

// ---- Clearing all data --------------------------------------------------------------------------

// The tables clearing empties, in the order it empties them, and the tables it keeps (users, roles,
// permissions and grants, recovery codes, the SMS gateway settings and the settings). Together they
// are every table of the book.
const std::vector<std::string>& cleared_tables();
const std::vector<std::string>& kept_tables();

// On the caller's locked connection, in one transaction with foreign keys off for its length: reads
// the stored names the attachment rows hold, empties the cleared tables, removes the categories'
// seeded flag and the cleared tables' id counters, and reseeds what a new book holds in them (the
// print layout, the cash account "صندوق", both category trees). Gives the stored names. On failure
// nothing has changed. Foreign keys are back on (as the shared connection always has them) on every
// path out.
std::vector<std::string> clear_all_tables(Connection& conn);

// Removes from the attachments folder the regular files (links followed; a link itself is what goes)
// among `stored_names` and those whose name has the program's generated form; a stored name that is
// not one plain file name is refused with a line on standard error. Sub-folders, other files and
// everything outside the folder stay; a file that cannot be removed stays, silently.
void remove_cleared_attachment_files(const std::filesystem::path& dir, const std::vector<std::string>& stored_names);

// Empties the book as clear_all_tables does, then, only once that has committed, removes the
// attachment files. The answer is the database step's error, if any, and then no file is touched; a
// folder that cannot be resolved leaves the files alone.
void clear_all_data(AppHandle& app);

}  // namespace varqesh
