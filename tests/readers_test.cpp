// The row readers of every kind, on small in-memory fixtures: single-row values and outcomes, listed
// records failing at their first bad row, and collected lists that leave unreadable rows out.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "areas/accounts/account_records.h"
#include "areas/accounts/account_rows.h"
#include "areas/auth/auth_rows.h"
#include "areas/cashflow/category_records.h"
#include "areas/contact_ledger/contact_ledger_rows.h"
#include "areas/contacts/contact_rows.h"
#include "areas/crm/crm_records.h"
#include "areas/imprest/imprest_records.h"
#include "areas/notifications/notification_records.h"
#include "areas/payments/payment_rows.h"
#include "areas/sms/sms_rows.h"
#include "areas/tags/tag_records.h"
#include "areas/users/users_rows.h"
#include "db/readers.h"

using namespace varqesh;

namespace {

// Opens a fresh database and runs the whole setup script on it before anyone reads. SQLite gives
// each ":memory:" connection its own database, which is gone once the connection closes, so tests
// share no rows. The caller owns the connection and must keep the pointer alive as long as any
// reference taken from it.
std::unique_ptr<Connection> memory_db(const std::string& setup) {
  auto db = std::make_unique<Connection>(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  db->execute_batch(setup);
  return db;
}

// Runs `read` and gives its value as text, or "error: " and the outcome text.
std::string outcome(const std::function<std::string()>& read) {
  // Only AppError becomes text. Any other exception passes through and fails the whole test, so a
  // case that expects "error: ..." also shows that the failure came as an AppError.
  try {
    return read();
  } catch (const AppError& e) {
    return std::string("error: ") + e.what();
  }
}

template <class T>
Json as_json(const T& v) {
  // The choice is made at compile time: a type with a to_json() member uses it, and plain values
  // such as integers and strings go straight into the Json constructor. This lets dump_list serve
  // both lists of records and lists of ids or names.
  if constexpr (requires { v.to_json(); })
    return v.to_json();
  else
    return Json(v);
}

template <class T>
std::string dump_list(const std::vector<T>& list) {
  // Starting from an explicit array makes an empty list print as "[]"; a Json value without a type
  // would print as null.
  Json out = Json::array();
  for (const T& v : list) out.push_back(as_json(v));
  return out.dump();
}

// The word "absent" keeps a missing value apart from an empty string, which prints as nothing.
// Text and integer columns each have an overload, so cases can join several optional values into
// one expected string.
std::string show(const std::optional<std::string>& v) { return v ? *v : "absent"; }
std::string show(const std::optional<int64_t>& v) { return v ? std::to_string(*v) : "absent"; }

}  // namespace

// One fixture serves all the cases, and its rows are chosen so that a wrong filter gives a
// different number. Document 5 has completed payments of 300 and 200 and a cancelled one of 999,
// so the sum is 500 and not 1499. Account 3 is marked default but inactive, so the default active
// account is 2.
TEST(SingleRowReaders, ValuesAndOutcomes) {
  // The payment_amount column has no declared type, so SQLite keeps the kind of number it is
  // given. Payment 10 stores 2.5 as a REAL, which makes the sum for document 6 a REAL too, and the
  // integer reader refuses it instead of rounding.
  auto db_owner = memory_db(R"(
    CREATE TABLE financial_accounts (id INTEGER PRIMARY KEY, is_active INTEGER, is_default INTEGER);
    INSERT INTO financial_accounts VALUES (1, 1, 0), (2, 1, 1), (3, 0, 1);
    CREATE TABLE account_ledger_entries (id INTEGER PRIMARY KEY, account_id INTEGER, amount INTEGER,
      source_type TEXT, source_id INTEGER);
    INSERT INTO account_ledger_entries VALUES (1, 2, -500, 'document_payment', 7), (2, NULL, 10, 'expense', 1);
    CREATE TABLE document_payments (id INTEGER PRIMARY KEY, document_id INTEGER, account_id INTEGER,
      payment_method TEXT, payment_date TEXT, description TEXT, payment_amount, status TEXT,
      manual_payment_id INTEGER);
    INSERT INTO document_payments VALUES
      (7, 5, NULL, 'cash', '1403/01/02', NULL, 300, 'completed', NULL),
      (8, 5, 2, NULL, '1403/01/03', 'x', 200, 'completed', NULL),
      (9, 5, 2, 'cash', '1403/01/04', NULL, 999, 'cancelled', 3),
      (10, 6, 2, 'cash', '1403/01/04', NULL, 2.5, 'completed', NULL);
    CREATE TABLE documents (id INTEGER PRIMARY KEY, document_type TEXT, type TEXT, invoice_kind TEXT,
      payable_amount INTEGER, contact_id INTEGER);
    INSERT INTO documents VALUES (5, ' ', 'purchase', '  ', 1200, 4), (6, NULL, '', 'proforma', NULL, 4);
    CREATE TABLE installment_sales (id INTEGER PRIMARY KEY, document_id INTEGER, total_with_profit INTEGER,
      status TEXT, remaining_amount INTEGER);
    INSERT INTO installment_sales VALUES (1, 5, 1500, 'active', 400), (2, 6, 100, NULL, -5);
    CREATE TABLE contact_manual_payments (id INTEGER PRIMARY KEY, contact_id INTEGER, amount INTEGER,
      remaining_amount INTEGER, status TEXT, payment_type TEXT, is_auto_credit INTEGER DEFAULT 0);
    INSERT INTO contact_manual_payments (id, contact_id, amount, remaining_amount, status, payment_type) VALUES
      (1, 4, 100, 100, 'active', 'pay_to_customer'), (2, 4, 50, 30, 'active', 'receive_from_customer'),
      (3, 4, 70, 70, 'cancelled', 'pay_to_customer'), (4, 4, 9, 9, 'active', 'other'),
      (5, 4, 9, 9, NULL, 'other');
    INSERT INTO contact_manual_payments VALUES (6, 4, 25, 20, 'active', 'receive_from_customer', 1);
    CREATE TABLE users (id INTEGER PRIMARY KEY, username TEXT);
    INSERT INTO users VALUES (1, 'sara'), (5, ' ADMIN '), (6, 'admin');
    CREATE TABLE roles (id INTEGER PRIMARY KEY, name TEXT);
    INSERT INTO roles VALUES (1, 'admin'), (2, 'clerk');
    CREATE TABLE user_roles (user_id INTEGER, role_id INTEGER);
    INSERT INTO user_roles VALUES (5, 1), (1, 2);
    CREATE TABLE permissions (id INTEGER PRIMARY KEY, key TEXT);
    INSERT INTO permissions VALUES (1, 'users.manage'), (2, 'reports.view');
    CREATE TABLE role_permissions (role_id INTEGER, permission_id INTEGER);
    INSERT INTO role_permissions VALUES (1, 1), (2, 2);
    CREATE TABLE sms_settings (key TEXT PRIMARY KEY, value TEXT);
    INSERT INTO sms_settings VALUES ('sender', '3000'), ('api_key', NULL);
  )");
  // The cases capture this reference, while db_owner above holds the connection until the test
  // ends.
  Connection& db = *db_owner;
  using S = std::string;
  // Turns counts, ids and sums into text so that values and error messages can be compared in the
  // same way.
  const auto n = [](int64_t v) { return std::to_string(v); };
  struct Case {
    // Printed when the case fails, since the expected text alone seldom tells which reader was at
    // fault.
    const char* what;
    // Run only inside outcome(), so a reader that throws yields text to compare and does not stop
    // the loop.
    std::function<S()> read;
    S expected;
  };
  // Contact 4's manual balance is 100 - 30 + 20 = 90: what remains is counted, not the original 50
  // or 25, and the cancelled 70 and the 'other' rows add nothing. The instalment debt is 400, not
  // 395, because the remainder of -5 is not set against it. User 5 is found as the admin although
  // the stored name is ' ADMIN ', so case and outer spaces do not matter, and it comes before user
  // 6.
  const std::vector<Case> cases = {
      {"active account", [&] { return n(count_active_account_by_id(db, 1)); }, "1"},
      {"inactive account counts 0", [&] { return n(count_active_account_by_id(db, 3)); }, "0"},
      {"default account", [&] { return n(query_default_active_account_id(db)); }, "2"},
      {"first active account", [&] { return n(query_first_active_account_id(db)); }, "1"},
      {"entry's account", [&] { return n(query_ledger_entry_account_id(db, 1)); }, "2"},
      {"missing entry", [&] { return n(query_ledger_entry_account_id(db, 99)); }, "error: Query returned no rows"},
      {"entry without account", [&] { return n(query_ledger_entry_account_id(db, 2)); },
       "error: Invalid column type Null at index: 0, name: account_id"},
      {"entry of payment",
       [&] {
         // The entry is found by its source, not its own id: entry 1 carries source type
         // 'document_payment' and source id 7. Printing the entry's id as well proves that the
         // right row was found.
         auto e = query_ledger_entry_of_document_payment(db, 7);
         return n(e.id) + " " + n(e.amount);
       },
       "1 -500"},
      {"payment for ledger, optional NULLs absent",
       [&] {
         // Payment 7 has NULL in account, description and manual payment, and these three must
         // arrive as absent. Method and date are plain strings, so a NULL there is an error, as
         // the case for payment 8 shows.
         auto p = query_document_payment_for_ledger(db, 7);
         return n(p.document_id) + " " + show(p.account_id) + " " + p.payment_method + " " + p.payment_date + " " +
                show(p.description) + " " + show(p.manual_payment_id);
       },
       "5 absent cash 1403/01/02 absent absent"},
      {"payment made by a manual payment",
       [&] {
         // Two answers are joined without a space: payment 9 gives 3 and payment 7 gives "absent".
         // A NULL link is therefore a normal answer here, not a failure.
         return show(query_document_payment_manual_payment(db, 9)) + show(query_document_payment_manual_payment(db, 7));
       },
       "3absent"},
      {"payment for ledger, NULL method", [&] { return query_document_payment_for_ledger(db, 8).payment_method; },
       "error: Invalid column type Null at index: 2, name: payment_method"},
      {"document type falls back to type", [&] { return query_document_type(db, 5); }, "purchase"},
      {"document type falls back to sale", [&] { return query_document_type(db, 6); }, "sale"},
      {"completed payments", [&] { return n(sum_completed_document_payments(db, 5)); }, "500"},
      {"no payments sums 0", [&] { return n(sum_completed_document_payments(db, 42)); }, "0"},
      {"a REAL amount fails the sum", [&] { return n(sum_completed_document_payments(db, 6)); },
       "error: Invalid column type Real at index: 0, name: COALESCE(SUM(payment_amount), 0)"},
      {"instalment sale",
       [&] {
         // The argument is the document id, while the first number printed is the id of the
         // instalment sale. Both the id and the 1500 come from the row whose document_id is 5.
         auto s = query_installment_sale_of_document(db, 5);
         return n(s.id) + " " + n(s.total_with_profit);
       },
       "1 1500"},
      {"instalment status", [&] { return query_installment_sale_status(db, 1); }, "active"},
      {"instalment NULL status", [&] { return query_installment_sale_status(db, 2); },
       "error: Invalid column type Null at index: 0, name: status"},
      {"payable and blank kind",
       [&] {
         // Document 5 has an invoice kind of two spaces, which must read as "invoice" just as if
         // none had been given. The payable amount has no such fallback, so the NULL of document 6
         // fails in the next case.
         auto d = query_document_payable_and_kind(db, 5);
         return n(d.payable_amount) + " " + d.invoice_kind;
       },
       "1200 invoice"},
      {"NULL payable", [&] { return n(query_document_payable_and_kind(db, 6).payable_amount); },
       "error: Invalid column type Null at index: 0, name: payable_amount"},
      {"instalment debt counts positive remainders", [&] { return n(sum_contact_installment_debt(db, 4)); }, "400"},
      // Paid to the customer 100, received 30, and an automatic credit 20 (money of ours it holds).
      {"manual balance", [&] { return n(sum_contact_manual_balance(db, 4)); }, "90"},
      {"manual balance of nobody", [&] { return n(sum_contact_manual_balance(db, 8)); }, "0"},
      {"manual amounts",
       [&] {
         // Amount and remainder differ in this row, 50 against 30, so swapping the two columns
         // would be noticed.
         auto m = query_manual_payment_amounts(db, 2);
         return n(m.amount) + " " + n(m.remaining_amount) + " " + m.status;
       },
       "50 30 active"},
      {"manual NULL status", [&] { return query_manual_payment_status(db, 5); },
       "error: Invalid column type Null at index: 0, name: status"},
      {"admin roles", [&] { return n(count_user_admin_roles(db, 5)) + n(count_user_admin_roles(db, 1)); }, "10"},
      {"first admin-named user", [&] { return n(query_admin_user_id(db)); }, "5"},
      {"user management right",
       [&] {
         // The expected "10" is two counts side by side, not ten. User 5 reaches 'users.manage'
         // through role 1 and counts 1; user 1 has only role 2, which grants 'reports.view', and
         // counts 0.
         return n(count_user_permission(db, 5, "users.manage")) + n(count_user_permission(db, 1, "users.manage"));
       },
       "10"},
      {"sms setting", [&] { return show(query_sms_setting_value(db, "sender")); }, "3000"},
      {"sms setting NULL", [&] { return show(query_sms_setting_value(db, "api_key")); }, "absent"},
      {"sms setting missing", [&] { return show(query_sms_setting_value(db, "nope")); },
       "error: Query returned no rows"},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports all failing cases.
  for (const Case& c : cases) EXPECT_EQ(outcome(c.read), c.expected) << c.what;
}

// The cases above compare only the message. This test checks the kind, which lets a caller tell a
// missing row from other failures without comparing text.
TEST(SingleRowReaders, NoRowsCarriesItsKind) {
  // The table exists but is empty, so the query itself is valid and the only thing that can go
  // wrong is the missing row.
  auto db_owner = memory_db("CREATE TABLE account_ledger_entries (id INTEGER PRIMARY KEY, account_id INTEGER);");
  Connection& db = *db_owner;
  try {
    query_ledger_entry_account_id(db, 1);
    // Reached only if the call above returns normally. FAIL leaves the test at once, so a reader
    // that stops throwing cannot pass unnoticed.
    FAIL() << "expected no rows";
  } catch (const AppError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::NoRows);
  }
}

// Contacts are read through the real select text and field list together, so the two must agree on
// column positions. The errors expected at index 1 and index 13 fix those positions: a column
// added before created_at changes the second message.
TEST(ContactRows, ReadThroughTheSharedQuery) {
  // Contact 1 has a blank phone_fax, so its phone '021-555' is expected under that key. Its tags
  // are inserted out of order: 'supplier' has slot 1, 'vip' slot 2 and a blank name slot 3. The
  // result must be ["supplier","vip"], sorted by slot with the blank one dropped.
  auto db_owner = memory_db(R"(
    CREATE TABLE contacts (id INTEGER PRIMARY KEY, name TEXT, economic_number TEXT, national_id TEXT,
      province TEXT, city TEXT, address_detail TEXT, postal_code TEXT, registration_number TEXT,
      phone_fax TEXT, phone TEXT, phones TEXT, bank_accounts TEXT, created_at TEXT, created_by INTEGER);
    CREATE TABLE tags (id INTEGER PRIMARY KEY, name TEXT);
    CREATE TABLE contact_tags (contact_id INTEGER, tag_id INTEGER, slot INTEGER);
    INSERT INTO contacts VALUES
      (1, 'علی', '123', NULL, 'تهران', NULL, NULL, NULL, NULL, '  ', '021-555', '["0912", "0935"]',
       '[{"bank_name":"ملت","card_number":"6104"}]', '2024-01-01 10:00:00', 3),
      (2, 'Bita', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '[{"card_number":"1"}] x',
       '2024-01-02', NULL),
      (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '[1]', '[]', '2024-01-03', NULL),
      (4, 'Dara', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '[]', '[]', NULL, NULL);
    INSERT INTO tags VALUES (1, 'vip'), (2, 'supplier'), (3, '   ');
    INSERT INTO contact_tags VALUES (1, 1, 2), (1, 3, 3), (1, 2, 1);
  )");
  Connection& db = *db_owner;
  struct Case {
    int64_t id;
    std::string expected;
  };
  // A broken list and a broken required column are treated differently. The text after the closing
  // bracket in contact 2's bank accounts only empties that list, while a NULL name or created_at
  // fails the whole contact. No row has id 9, which gives the no-rows outcome.
  const std::vector<Case> cases = {
      {1, R"({"id":1,"name":"علی","economic_number":"123","national_id":null,"province":"تهران","city":null,)"
          R"("address_detail":null,"postal_code":null,"registration_number":null,"phone_fax":"021-555",)"
          R"("phones":["0912","0935"],"bank_accounts":[{"bank_name":"ملت","holder_name":null,"card_number":"6104",)"
          R"("sheba_number":null,"account_number":null}],"tags":["supplier","vip"],)"
          R"("created_at":"2024-01-01 10:00:00","created_by":3})"},
      // Unreadable lists and missing tags read as empty lists.
      {2, R"({"id":2,"name":"Bita","economic_number":null,"national_id":null,"province":null,"city":null,)"
          R"("address_detail":null,"postal_code":null,"registration_number":null,"phone_fax":null,"phones":[],)"
          R"("bank_accounts":[],"tags":[],"created_at":"2024-01-02","created_by":null})"},
      {3, "error: Invalid column type Null at index: 1, name: name"},
      {4, "error: Invalid column type Null at index: 13, name: created_at"},
      {9, "error: Query returned no rows"},
  };
  for (const Case& c : cases) {
    // Turning the contact into JSON inside outcome() compares all its fields, their order and the
    // error texts in one string.
    EXPECT_EQ(outcome([&] { return query_contact_by_id(db, c.id).to_json().dump(); }), c.expected) << c.id;
  }
  // The list order the contact list uses.
  const auto names = db.query_rows(std::string(kContactSelectSql) + " WHERE c.id < 3 ORDER BY c.name", {},
                                   [read = contact_fields().reader()](const Row& r) { return read(r).name; });
  // Limiting the ids to 1 and 2 matters, because an iterated read fails as a whole and contacts 3
  // and 4 have NULLs in required columns. The name column has SQLite's default byte order, which
  // puts Latin letters before Persian ones.
  EXPECT_EQ(names, (std::vector<std::string>{"Bita", "علی"}));
  // The form for a few contacts reads each as the whole list's form does.
  const auto rows_of = [&](const char* select) {
    std::string out;
    // A WHERE clause is appended to the given text, so both select constants must end where one
    // can follow and must call the contacts table c.
    for (const Contact& c :
         db.query_rows(std::string(select) + " WHERE c.id < 3 ORDER BY c.id", {}, contact_fields().reader()))
      out += c.to_json().dump();
    return out;
  };
  // The dumps of both contacts are joined before comparing, so a difference in any field, in tag
  // order or in row order between the two selects fails here.
  EXPECT_EQ(rows_of(kFewContactsSelectSql), rows_of(kContactSelectSql));
}

// Each text goes through two readers. The strict one throws on bad input; the lenient one must
// give the same list for good input and an empty list for bad input.
TEST(ContactLists, BankAccountsStrictAndLenient) {
  struct Case {
    // The loop dereferences this without a check, so a case added to the table must hold a text.
    // The absent value has its own check after the loop.
    std::optional<std::string> text;
    std::string strict;  // what the strict reader gives: the list as JSON, or "error"
  };
  // Keys that are missing from the input still appear in the output as null, and in this fixed
  // order.
  const std::string one_card = R"([{"bank_name":null,"holder_name":null,"card_number":"6104",)"
                               R"("sheba_number":null,"account_number":null}])";
  // Expected from accounts written as arrays, where values are taken by position: "a" becomes
  // bank_name and "b" becomes holder_name. Trailing values may be left out or be null.
  const std::string two_names = R"([{"bank_name":"a","holder_name":"b","card_number":null,)"
                                R"("sheba_number":null,"account_number":null}])";
  // An object without any known key still counts as one account with nothing filled in. "[{}]"
  // must not become an empty list.
  const std::string all_absent = R"([{"bank_name":null,"holder_name":null,"card_number":null,)"
                                 R"("sheba_number":null,"account_number":null}])";
  // Unknown keys are skipped even when they hold nested values, and key names are case-sensitive,
  // so "Card_Number" is merely unknown. Array accounts may have up to five values, and the sixth
  // is an error. Whitespace after the list is accepted, but other text is not. One bad element,
  // such as the 5 after a good account, spoils the whole list.
  const std::vector<Case> cases = {
      {"[]", "[]"},
      {" [ ] \n\r\t", "[]"},
      {R"([{"card_number":"6104"}])", one_card},
      {"[{}]", all_absent},
      {R"([{"other":{"deep":[1,{"x":2}]},"card_number":"6104","more":3}])", one_card},
      {R"([["a","b"]])", two_names},
      {R"([["a","b",null,null,null]])", two_names},
      {"", "error"},
      {"   ", "error"},
      {"null", "error"},
      {"{}", "error"},
      {"\"[]\"", "error"},
      {R"([{"card_number":"6104"}, 5])", "error"},
      {"[] x", "error"},
      {"[{},]", "error"},
      {R"([{"card_number":"1","card_number":"2"}])", "error"},
      {R"([{"card_number":5}])", "error"},
      {R"([{"card_number":{"x":1}}])", "error"},
      {R"([["a","b","c","d","e","f"]])", "error"},
      {R"([{"Card_Number":"1"}])", all_absent},
  };
  for (const Case& c : cases) {
    const std::string strict = outcome([&] { return dump_list(parse_bank_accounts_json(*c.text)); });
    if (c.strict == "error") {
      // rfind with position 0 looks only at the start of the text, so this is a prefix test. The
      // bad inputs fail in different ways, so only the fact of failure is compared here.
      EXPECT_EQ(strict.rfind("error: ", 0), 0u) << *c.text << " gave " << strict;
    } else {
      EXPECT_EQ(strict, c.strict) << *c.text;
    }
    const std::string lenient = dump_list(parse_contact_bank_accounts(c.text));
    // The lenient reader gives "[]" both for an empty list and for text it cannot read, so its
    // callers cannot tell the two apart. Code that must notice damaged data needs the strict
    // reader.
    EXPECT_EQ(lenient, c.strict == "error" ? "[]" : c.strict) << *c.text;
  }
  // A NULL column arrives as nullopt and is treated like an empty list, not like an error.
  EXPECT_TRUE(parse_contact_bank_accounts(std::nullopt).empty());
  // The second value is null, and still the repeated key is refused. A reader that noticed repeats
  // by checking whether the field already holds a value could miss the opposite order, so repeats
  // have to be tracked by key.
  EXPECT_EQ(
      outcome([] { return dump_list(parse_bank_accounts_json(R"([{"sheba_number":"1","sheba_number":null}])")); }),
      "error: duplicate field `sheba_number`");

  // Written and read back: the same list, absent values included.
  const std::vector<BankAccount> accounts = {{"ملت", std::nullopt, "6104", std::nullopt, "12\"3"},
                                             {std::nullopt, "Sara", std::nullopt, "IR12", std::nullopt}};
  // The two accounts leave different fields empty, and one number contains a quote, so the round
  // trip covers both null handling and escaping.
  const std::string stored = write_bank_accounts_json(accounts);
  // Reading back with the strict reader matters: the lenient one would turn badly written text
  // into an empty list and hide the reason.
  EXPECT_EQ(parse_bank_accounts_json(stored), accounts);
  // An empty list must be stored as "[]" and not as empty text, because the strict reader refuses
  // "".
  EXPECT_EQ(write_bank_accounts_json({}), "[]");
}

// Phones and tag names are both lists of strings but follow different rules. Phones keep their
// spaces and a null spoils the list; tag names are trimmed, and null or blank entries are just
// dropped.
TEST(ContactLists, PhonesAndTagNames) {
  struct PhoneCase {
    std::optional<std::string> text;
    std::vector<std::string> expected;
  };
  // One element of the wrong kind empties the whole list: ["a", null] gives no phones at all, not
  // just "a". The spaces in " 021 " are kept, so whoever needs a clean number must trim it.
  const std::vector<PhoneCase> phones = {
      {std::nullopt, {}},     {R"(["0912", " 021 "])", {"0912", " 021 "}},
      {"[]  \n", {}},         {"[1, 2]", {}},
      {R"(["a", null])", {}}, {"not json", {}},
      {R"(["a"] ["b"])", {}}, {R"({"a":"b"})", {}},
  };
  // value_or only labels the failing case; the parser itself receives the optional value
  // unchanged.
  for (const auto& c : phones) EXPECT_EQ(parse_contact_phones(c.text), c.expected) << c.text.value_or("NULL");

  struct TagCase {
    std::optional<std::string> text;
    std::vector<std::string> expected;
  };
  const std::vector<TagCase> tags = {
      {std::nullopt, {}},
      {R"(["vip"])", {"vip"}},
      {R"([" vip ", "  ", null, "تأمین‌کننده\u00A0"])", {"vip", "تأمین‌کننده"}},
      {R"(["a|b", "c,d"])", {"a|b", "c,d"}},  // names are never split
      {"[]", {}},
      {"", {}},
      {"vip|gold", {}},
      {R"(["a", 1])", {}},
  };
  for (const auto& c : tags) EXPECT_EQ(parse_contact_tag_names(c.text), c.expected) << c.text.value_or("NULL");
}

namespace {

// Runs an iterated read and gives the list as JSON, or the error text.
template <class F>
std::string iterate(Connection& db, const std::string& sql, F mapper) {
  // A row that fails throws out of query_rows, so the rows read before it are lost and only the
  // error text comes back. This is what separates these reads from the collected ones further
  // down.
  return outcome([&] { return dump_list(db.query_rows(sql, {}, mapper)); });
}

}  // namespace

// The cases share one database and change it as they go, so their order matters. The REAL amount
// case, for example, updates the row inserted by the case before it, and it also has to repair
// that row's NULL method to reach its own error.
TEST(IteratedReaders, RecordsAndFirstFailure) {
  // Some columns are left without a type so that wrong kinds survive storage. In a TEXT column
  // SQLite would turn the tag name 6 into '6', and the row would then read without error.
  auto db_owner = memory_db(R"(
    CREATE TABLE cat (id INTEGER, name TEXT, description TEXT, parent_id INTEGER, sort_order INTEGER,
      is_active INTEGER);
    CREATE TABLE inc (id INTEGER, income_number TEXT, income_date TEXT, category_name TEXT, amount,
      total_amount INTEGER, description TEXT, payment_method TEXT, payment_status TEXT);
    CREATE TABLE crm (id INTEGER, contact_id INTEGER, contact_name TEXT, interaction_type, title TEXT, body TEXT,
      next_contact_date TEXT, reminder_enabled, created_at TEXT, created_by INTEGER);
    CREATE TABLE task (id INTEGER, contact_id INTEGER, contact_name TEXT, title TEXT, description TEXT,
      due_date TEXT, status TEXT, created_at TEXT, created_by INTEGER);
    CREATE TABLE notifications (id INTEGER, level TEXT, title TEXT, message TEXT, is_read INTEGER,
      created_at TEXT);
    CREATE TABLE t (id INTEGER, name, created_at TEXT);
  )");
  Connection& db = *db_owner;
  struct Case {
    const char* what;
    // Executed just before the read, with its effects kept for later cases. An empty text means
    // that the case reads the tables as they stand.
    std::string setup;
    std::function<std::string()> read;
    std::string expected;
  };
  // The self join supplies the parent's name, and being a LEFT JOIN it keeps categories 1 and 3,
  // which have no parent. The defaults are applied in SQL: a NULL sort_order becomes 0 and a NULL
  // is_active becomes 1, so category 3 is expected to be active.
  const std::string cat_sql =
      "SELECT c.id, c.name, c.description, c.parent_id, p.name AS parent_name, COALESCE(c.sort_order, 0) AS "
      "sort_order, COALESCE(c.is_active, 1) AS is_active FROM cat c LEFT JOIN cat p ON p.id = c.parent_id ORDER BY c.id";
  // Sorting by id fixes which bad row is met first, and so which error text is expected.
  const std::string inc_sql = "SELECT * FROM inc ORDER BY id";
  // The first interaction has two faults: type 5 at index 3 and the text 'x' at index 7. The
  // expected error names index 7, so the reminder flag has to be read before the fields in column
  // order.
  const std::string crm_sql = "SELECT * FROM crm ORDER BY id";
  // A task may lack a contact, and its NULL contact_id must read as null. Its status is required,
  // so setting that to NULL fails the read.
  const std::string task_sql = "SELECT * FROM task ORDER BY id";
  // Flags are true for any non-zero number, such as 2, -2 or 7, but a category's is_active must
  // also fit 32 bits. 4294967296 is 2 to the power 32, so it is refused and not cut down to 0,
  // which would read as inactive. In the UTF-8 case the lone byte c3 opens a two-byte character
  // whose second byte is missing. Asking SQLite for the columns of an unknown table gives no rows
  // and no error.
  const std::vector<Case> cases = {
      {"categories: flags and parent names",
       "INSERT INTO cat VALUES (1, 'خوراک', NULL, NULL, NULL, 2), (2, 'نان', 'd', 1, 3, 0), (3, 'x', NULL, NULL, 1, NULL)",
       [&] { return iterate(db, cat_sql, category_fields().reader()); },
       R"([{"id":1,"name":"خوراک","description":null,"parent_id":null,"parent_name":null,"sort_order":0,"is_active":true},)"
       R"({"id":2,"name":"نان","description":"d","parent_id":1,"parent_name":"خوراک","sort_order":3,"is_active":false},)"
       R"({"id":3,"name":"x","description":null,"parent_id":null,"parent_name":null,"sort_order":1,"is_active":true}])"},
      {"category is_active beyond 32 bits", "UPDATE cat SET is_active = 4294967296 WHERE id = 3",
       [&] { return iterate(db, cat_sql, category_fields().reader()); },
       "error: Integer 4294967296 out of range at index 6"},
      {"no rows is an empty list", "", [&] { return iterate(db, inc_sql, imprest_period_income_fields().reader()); },
       "[]"},
      {"income", "INSERT INTO inc VALUES (1, 'INC-1', '1403/01/01', 'تنخواه', 500, 500, NULL, 'cash', 'paid')",
       [&] { return iterate(db, inc_sql, imprest_period_income_fields().reader()); },
       R"([{"id":1,"income_number":"INC-1","income_date":"1403/01/01","category_name":"تنخواه","amount":500,)"
       R"("total_amount":500,"description":null,"payment_method":"cash","payment_status":"paid"}])"},
      {"income with NULL method fails the list",
       "INSERT INTO inc VALUES (2, 'INC-2', '1403/01/02', 'c', 1, 1, NULL, NULL, 'paid')",
       [&] { return iterate(db, inc_sql, imprest_period_income_fields().reader()); },
       "error: Invalid column type Null at index: 7, name: payment_method"},
      {"REAL amount", "UPDATE inc SET payment_method = 'cash', amount = 1.5 WHERE id = 2",
       [&] { return iterate(db, inc_sql, imprest_period_income_fields().reader()); },
       "error: Invalid column type Real at index: 4, name: amount"},
      {"interaction: reminder flag is read first",
       "INSERT INTO crm VALUES (1, 4, NULL, 5, NULL, NULL, NULL, 'x', '2024', NULL)",
       [&] { return iterate(db, crm_sql, crm_interaction_fields().reader()); },
       "error: Invalid column type Text at index: 7, name: reminder_enabled"},
      {"interaction: any non-zero reminder is on", "UPDATE crm SET reminder_enabled = -2, interaction_type = 'call'",
       [&] { return iterate(db, crm_sql, crm_interaction_fields().reader()); },
       R"([{"id":1,"contact_id":4,"contact_name":null,"interaction_type":"call","title":null,"body":null,)"
       R"("next_contact_date":null,"reminder_enabled":true,"created_at":"2024","created_by":null}])"},
      {"task without contact", "INSERT INTO task VALUES (1, NULL, NULL, 'T', NULL, '1403/02/01', 'pending', '2024', 2)",
       [&] { return iterate(db, task_sql, crm_task_fields().reader()); },
       R"([{"id":1,"contact_id":null,"contact_name":null,"title":"T","description":null,)"
       R"("due_date":"1403/02/01","status":"pending","created_at":"2024","created_by":2}])"},
      {"task with NULL status", "UPDATE task SET status = NULL",
       [&] { return iterate(db, task_sql, crm_task_fields().reader()); },
       "error: Invalid column type Null at index: 6, name: status"},
      {"a bad fifth row gives its error alone",
       "INSERT INTO t VALUES (1, 'a', 'c'), (2, 'b', 'c'), (3, 'c', 'c'), (4, 'd', 'c'), (5, 6, 'c')",
       [&] { return iterate(db, "SELECT * FROM t ORDER BY id", tag_fields().reader()); },
       "error: Invalid column type Integer at index: 1, name: name"},
      {"text that is not UTF-8", "UPDATE t SET name = CAST(x'c3' AS TEXT) WHERE id = 5",
       [&] { return iterate(db, "SELECT * FROM t ORDER BY id", tag_fields().reader()); },
       "error: Conversion error from type Text at index: 1, incomplete utf-8 byte sequence from index 0"},
      {"notification read flag",
       "INSERT INTO notifications VALUES (1, 'info', 'T', NULL, 7, '2024'), (2, 'error', 'U', 'm', 0, '2025')",
       [&] { return iterate(db, "SELECT * FROM notifications ORDER BY id", notification_fields().reader()); },
       R"([{"id":1,"level":"info","title":"T","message":null,"is_read":true,"created_at":"2024"},)"
       R"({"id":2,"level":"error","title":"U","message":"m","is_read":false,"created_at":"2025"}])"},
      {"column names", "", [&] { return iterate(db, "PRAGMA table_info(t)", map_column_name_row); },
       R"(["id","name","created_at"])"},
      {"column names of a missing table", "",
       [&] { return iterate(db, "PRAGMA table_info(missing)", map_column_name_row); }, "[]"},
  };
  for (const Case& c : cases) {
    // Must come before the read, as most cases add or alter the very row they check.
    if (!c.setup.empty()) db.execute_batch(c.setup);
    EXPECT_EQ(c.read(), c.expected) << c.what;
  }
}

TEST(IteratedReaders, LedgerEntryAndSmallMappers) {
  // The queries below build their rows from literals, so no tables are needed and the script is a
  // harmless statement.
  auto db_owner = memory_db("SELECT 1");
  Connection& db = *db_owner;
  // The amount is one beyond 2 to the power 53 in size, which a double cannot hold exactly.
  // Reading and printing it unchanged shows that amounts stay integers all the way to the JSON
  // text.
  EXPECT_EQ(iterate(db,
                    "SELECT 3 AS id, 1 AS account_id, '1403/05/01' AS entry_date, -9007199254740993 AS amount, "
                    "'out' AS direction, 'transfer' AS source_type, 8 AS source_id, 2 AS counterparty_account_id, "
                    "'بانک' AS counterparty_account_name, NULL AS description, '2024-05-01 08:00:00' AS created_at, "
                    "NULL AS linked_invoice_numbers",
                    account_ledger_entry_fields().reader()),
            R"([{"id":3,"account_id":1,"entry_date":"1403/05/01","amount":-9007199254740993,"direction":"out",)"
            R"("source_type":"transfer","source_id":8,"counterparty_account_id":2,"counterparty_account_name":"بانک",)"
            R"("description":null,"created_at":"2024-05-01 08:00:00","linked_invoice_numbers":null}])");
  // A setting that exists with a NULL value is kept as a record with null, so a list of settings
  // can still show its key.
  EXPECT_EQ(iterate(db, "SELECT 'sender' AS key, NULL AS value", sms_setting_fields().reader()),
            R"([{"key":"sender","value":null}])");
  EXPECT_EQ(iterate(db, "SELECT 1 AS id, 'n' AS name, 'b' AS body, 'c' AS created_at", sms_template_fields().reader()),
            R"([{"id":1,"name":"n","body":"b","created_at":"c"}])");
  // The rows have one column and map to bare integers, so the list prints as numbers and not as
  // objects. The ids keep the order of the query and are not sorted.
  EXPECT_EQ(iterate(db, "SELECT 4 UNION ALL SELECT 2", map_contact_tag_id_row), "[4,2]");
  EXPECT_EQ(outcome([&] {
              // The two columns are given no names, so this mapper has to work by position: first
              // the id, then the hash. A query used with it must select them in that order.
              auto codes = db.query_rows("SELECT 1, 'h'", {}, map_recovery_code_row);
              return std::to_string(codes.at(0).id) + codes.at(0).code_hash;
            }),
            "1h");
  // Indexes start at 0, so index 1 is just past the end of a one-column row. It must raise an
  // error and not read as NULL or 0.
  EXPECT_EQ(iterate(db, "SELECT 1", [](const Row& r) { return r.integer(1); }), "error: Invalid column index: 1");
}

// Here a row that cannot be read is skipped and reading goes on. The expected lists therefore show
// both what each query selects and which selected rows are dropped, and the fixture gives most
// readers at least one row of each sort.
TEST(CollectedReaders, UnreadableRowsLeftOut) {
  // The rows are shared by several cases, so a change made for one can move the result of another.
  // Payment 2, with its REAL amount of 2.5, is the row dropped from the completed amounts, from
  // both payment row lists and from the allocations of manual payment 9.
  auto db_owner = memory_db(R"(
    CREATE TABLE users (id INTEGER PRIMARY KEY, username TEXT, full_name TEXT, is_active);
    INSERT INTO users VALUES (1, 'a', NULL, 1), (2, 'b', 'B', NULL), (3, 'c', 'C', 4294967296), (4, 'd', 'D', -7),
      (5, NULL, 'E', 1);
    CREATE TABLE roles (id INTEGER PRIMARY KEY, name TEXT, title TEXT);
    INSERT INTO roles VALUES (1, 'admin', 'مدیر'), (2, 'clerk', NULL), (3, 'viewer', 'بیننده');
    CREATE TABLE user_roles (user_id INTEGER, role_id INTEGER);
    INSERT INTO user_roles VALUES (1, 3), (1, 2), (1, 1), (2, 1);
    CREATE TABLE permissions (id INTEGER PRIMARY KEY, key TEXT, title);
    INSERT INTO permissions VALUES (1, 'z.last', 'Z'), (2, 'a.first', 'A'), (3, 'm.mid', 7);
    CREATE TABLE document_payments (id INTEGER PRIMARY KEY, document_id INTEGER, payment_amount, description TEXT,
      status TEXT, manual_payment_id INTEGER);
    INSERT INTO document_payments VALUES (1, 5, 100, NULL, 'completed', 9), (2, 5, 2.5, 'x', 'completed', 9),
      (3, 5, 300, 'y', 'completed', NULL), (4, 5, 400, NULL, 'cancelled', 9), (5, 77, 50, NULL, 'completed', 9),
      (6, 7, 300, NULL, 'completed', NULL), (7, 7, 50, NULL, 'pending', NULL);
    CREATE TABLE contact_manual_payments (id INTEGER PRIMARY KEY, contact_id INTEGER);
    INSERT INTO contact_manual_payments VALUES (9, 4), (3, 4), (8, 5);
    CREATE TABLE documents (id INTEGER PRIMARY KEY, date TEXT, invoice_number TEXT, payable_amount INTEGER,
      payment_status TEXT, paid_amount INTEGER, remaining_amount INTEGER, document_type TEXT, type TEXT,
      invoice_kind TEXT, contact_id INTEGER, status TEXT);
    INSERT INTO documents VALUES
      (5, '1403/01/05', 'S-1', 1000, 'partial', 400, 600, NULL, 'sale', NULL, 4, NULL),
      (6, '1403/01/06', NULL, 500, NULL, 0, 500, 'purchase', NULL, 'invoice', 4, 'confirmed'),
      (7, '1403/01/07', 'P-2', 700, 'unpaid', 0, 700, 'purchase', NULL, NULL, 4, 'confirmed'),
      (8, '1403/01/08', 'P-3', 900, 'unpaid', 0, 900, 'purchase', NULL, 'proforma', 4, 'confirmed'),
      (9, '1403/01/04', 'P-4', 200, 'unpaid', 0, 200, 'purchase', NULL, NULL, 4, 'draft'),
      (10, '1403/01/03', 'W', 10, 'unpaid', 0, 10, 'warehouse', NULL, NULL, 4, NULL);
    CREATE TABLE installment_sales (id INTEGER PRIMARY KEY, document_id INTEGER);
    INSERT INTO installment_sales VALUES (1, 6);
    CREATE TABLE account_ledger_entries (id INTEGER PRIMARY KEY, account_id INTEGER, amount, source_type TEXT,
      source_id INTEGER);
    INSERT INTO account_ledger_entries VALUES (1, 1, -100, 'expense', 3), (2, 2, 'x', 'expense', 3),
      (3, 1, 50, 'expense', 4), (4, NULL, 5, 'expense', 3);
    CREATE TABLE contacts (id INTEGER PRIMARY KEY, name TEXT, phone_fax TEXT, phone TEXT, tags TEXT);
    INSERT INTO contacts VALUES (1, 'a', ' 0912 ', '021', '["x"]'), (2, 'b', '  ', '021', ' '),
      (3, NULL, NULL, NULL, '["y"]'), (4, 'd', NULL, NULL, ' [] '), (5, 'e', NULL, NULL, NULL);
    CREATE TABLE products (id INTEGER PRIMARY KEY, code TEXT, name TEXT, current_stock, item_type TEXT);
    INSERT INTO products VALUES (1, 'P1', 'Svc', 3, 'service'), (2, 'P2', 'Good', 1.0, 'good'),
      (3, NULL, 'NoCode', 1.5, 'service');
    CREATE TABLE document_items (document_id INTEGER, product_id INTEGER, quantity, unit_price);
    INSERT INTO document_items VALUES (7, 1, 2, 100), (5, 1, 1.5, 120), (8, 1, 9, 1), (9, 1, 9, 1), (6, 1, 1, 2.5),
      (7, 2, 1, 1), (7, 3, 1, 1);
  )");
  Connection& db = *db_owner;
  using S = std::string;
  struct Case {
    const char* what;
    std::function<S()> read;
    S expected;
  };
  // The same row can be readable for one reader and not for another, depending on the columns it
  // needs. Permission 3 has the number 7 as its title, so it is missing from the permission list,
  // yet its id appears in [2,3,1] because that reader takes only ids. That order follows the keys:
  // a.first, m.mid, z.last.
  const std::vector<Case> cases = {
      {"users: NULL or 64-bit is_active and NULL name left out",
       [&] {
         S out;
         // User 2 has NULL and user 3 has 4294967296 in is_active, and user 5 has no username, so
         // only 1 and 4 remain. The -7 is kept as the number itself and not turned into a flag.
         for (const auto& u : collect_users(db)) out += std::to_string(u.id) + ":" + std::to_string(u.is_active) + " ";
         return out;
       },
       "1:1 4:-7 "},
      {"activity users keep an absent full name",
       [&] {
         S out;
         // Users b and c are back, since their bad is_active value plays no part here. Only the
         // user without a username is dropped, while a missing full name is kept as absent.
         for (const auto& u : collect_activity_report_users(db)) out += u.username + "/" + show(u.full_name) + " ";
         return out;
       },
       "a/absent b/B c/C d/D "},
      {"roles by id, NULL title left out", [&] { return dump_list(collect_roles(db)); },
       R"([{"id":1,"name":"admin","title":"مدیر"},{"id":3,"name":"viewer","title":"بیننده"}])"},
      {"user roles",
       [&] {
         S out;
         // The role clerk has a NULL title, which removes it from collect_roles but not from this
         // list.
         for (const auto& r : collect_user_roles(db, 1)) out += r.name + " ";
         return out;
       },
       "viewer clerk admin "},
      {"permissions by key, wrong kind left out", [&] { return dump_list(collect_permissions(db)); },
       R"([{"id":2,"key":"a.first","title":"A"},{"id":1,"key":"z.last","title":"Z"}])"},
      {"permission ids by key", [&] { return dump_list(collect_all_permission_ids(db)); }, "[2,3,1]"},
      {"completed amounts, newest first, REAL left out",
       [&] {
         S out;
         // Of document 5's payments, 4 is cancelled and 2 is a REAL, which leaves 3 and then 1.
         // The caller gets no sign that payment 2 was skipped, so a total made from this list can
         // be lower than the stored one.
         for (const auto& p : collect_completed_payment_amounts_desc(db, 5))
           out += std::to_string(p.id) + "=" + std::to_string(p.payment_amount) + " ";
         return out;
       },
       "3=300 1=100 "},
      {"payment rows ascending keep absent descriptions",
       [&] {
         S out;
         // Payment 1 has a NULL description and stays in the list, whereas the REAL amount of
         // payment 2 removes its row.
         for (const auto& p : collect_document_payment_rows_asc(db, 5))
           out += std::to_string(p.id) + show(p.description) + " ";
         return out;
       },
       "1absent 3y "},
      {"payment rows descending",
       [&] {
         S out;
         // The same two rows as in the ascending case, in reverse; only the order may differ
         // between the two readers.
         for (const auto& p : collect_document_payment_rows_desc(db, 5)) out += std::to_string(p.id) + " ";
         return out;
       },
       "3 1 "},
      {"allocations of a manual payment, any status, missing document",
       [&] {
         S out;
         // Status is not filtered, so the cancelled 400 is listed beside the completed 100.
         // Document 77 does not exist, but its payment of 50 must still appear, with an absent
         // invoice number.
         for (const auto& a : collect_manual_payment_allocations(db, 9))
           out += std::to_string(a.document_id) + "/" + show(a.invoice_number) + "/" + std::to_string(a.amount) + " ";
         return out;
       },
       "5/S-1/100 5/S-1/400 77/absent/50 "},
      {"allocations of a contact's manual payments, by payment, as each payment's own",
       [&] {
         S out;
         // Contact 4 owns manual payments 9 and 3, and contact 5 owns 8. Nothing was paid from 3
         // or 8, so they print nothing, and contact 5 ends up with just its prefix.
         for (const int64_t contact : {4, 5}) {
           out += std::to_string(contact) + ":";
           // Allocations come grouped by manual payment. Those of payment 9 must equal, in content
           // and order, what the reader for a single payment gave in the case above.
           for (const auto& [payment, made] : collect_contact_manual_payment_allocations(db, contact))
             for (const auto& a : made)
               out += std::to_string(payment) + "=" + std::to_string(a.document_id) + "/" + show(a.invoice_number) +
                      "/" + std::to_string(a.amount) + " ";
         }
         return out;
       },
       "4:9=5/S-1/100 9=5/S-1/400 9=77/absent/50 5:"},
      {"contact invoices: no proforma, trading types, NULL status left out",
       [&] {
         S out;
         // Newest date first: 7, then 5, then 9. Document 5 takes its type from the older type
         // column, because document_type is NULL. Document 8 is a proforma, 10 is a warehouse
         // document, and 6 has a NULL payment status, so they are missing. The draft 9 is listed.
         for (const auto& d : collect_contact_invoice_rows(db, 4))
           out += std::to_string(d.id) + ":" + d.document_type + " ";
         return out;
       },
       "7:purchase 5:sale 9:purchase "},
      {"open purchase invoices without instalment sale, open no more than payable less completed payments",
       [&] {
         S out;
         // Invoice 7 stores a remainder of 700, but 300 of its 700 has been paid by completed
         // payments, so 700 - 300 = 400 is given; the pending 50 does not count. Invoice 6 has an
         // instalment sale and 8 is a proforma, so both are left out. The oldest date comes first,
         // unlike in the list above.
         for (const auto& d : collect_open_invoices_of_contact(db, 4, "purchase"))
           out += std::to_string(d.id) + "/" + show(d.invoice_number) + "/" + std::to_string(d.remaining_amount) + " ";
         return out;
       },
       "9/P-4/200 7/P-2/400 "},
      {"ledger entries of a source",
       [&] {
         S out;
         // Three entries belong to expense 3, but entry 2 has text as its amount and entry 4 has
         // no account, so one remains. Entry 3 belongs to another expense.
         for (const auto& e : collect_ledger_entries_of_source(db, "expense", 3))
           out += std::to_string(e.id) + "@" + std::to_string(e.account_id) + "=" + std::to_string(e.amount) + " ";
         return out;
       },
       "1@1=-100 "},
      {"campaign contacts with their main phone",
       [&] {
         S out;
         // The result does not follow the order of the ids asked for, and unknown id 99 is
         // ignored. Contact 3 has no name and is dropped. The main phone is phone_fax, trimmed,
         // and when that is blank the phone column is used, as for b.
         for (const auto& c : collect_campaign_contacts(db, {2, 1, 3, 99})) out += c.name + "=" + show(c.phone) + " ";
         return out;
       },
       "a=0912 b=021 "},
      {"no campaign ids", [&] { return std::to_string(collect_campaign_contacts(db, {}).size()); }, "0"},
      {"legacy tags",
       [&] {
         S out;
         // The stored text is returned as it is, without parsing. NULL, blank text and an empty
         // list with spaces around it all count as having no legacy tags, which leaves contacts 1
         // and 3.
         for (const auto& c : collect_contacts_with_legacy_tags(db)) out += std::to_string(c.id) + c.tags + " ";
         return out;
       },
       "1[\"x\"] 3[\"y\"] "},
      {"service products on stock documents; NULL code left out",
       [&] {
         S out;
         // P1 is a service used on documents and its integer stock 3 is read as a floating value,
         // hence "3.000000". P2 is a good and not a service, and product 3 has no code, so its row
         // cannot be read.
         for (const auto& p : collect_service_products_with_document_lines(db))
           out += p.code + "=" + std::to_string(p.current_stock) + " ";
         return out;
       },
       "P1=3.000000 "},
      {"product lines: integer quantity converted, REAL price left out",
       [&] {
         S out;
         // The quantity is a floating value, so the stored integer 2 is converted, but the price
         // must be an integer, and the 2.5 on document 6 drops that line. The proforma 8 and the
         // draft 9 give no lines. Document 5, whose status is NULL, does.
         for (const auto& l : collect_product_document_lines(db, 1))
           out += std::to_string(l.document_id) + ":" + std::to_string(l.quantity) + ":" + l.document_type + " ";
         return out;
       },
       "5:1.500000:sale 7:2.000000:purchase "},
      {"sound database", [&] { return dump_list(collect_integrity_check_messages(db)); }, R"(["ok"])"},
  };
  // Going through outcome() also shows that these readers do not throw for a bad row: an exception
  // would appear as "error: ..." in place of the list.
  for (const Case& c : cases) EXPECT_EQ(outcome(c.read), c.expected) << c.what;
}

// An error from SQLite while fetching the next row differs from a row that arrives but cannot be
// read. The first ends a collected list early, the second only skips one row.
TEST(CollectedReaders, FailingStepEndsTheListSilently) {
  // Five readable rows are needed, so that there is still a good one after the fourth, where the
  // query is made to fail.
  auto db_owner = memory_db(
      "CREATE TABLE roles (id INTEGER PRIMARY KEY, name TEXT, title TEXT);"
      "INSERT INTO roles VALUES (1, 'a', 'A'), (2, 'b', 'B'), (3, 'c', 'C'), (4, 'd', 'D'), (5, 'e', 'E');");
  Connection& db = *db_owner;
  // abs() of the smallest integer fails while stepping the fourth row.
  const auto roles = db.collect_rows(
      "SELECT id, name, CASE WHEN id = 4 THEN abs(-9223372036854775807 - 1) ELSE title END AS title FROM roles "
      "ORDER BY id",
      {}, role_fields().reader());
  // Role 5 is readable and still missing, because nothing is fetched after the failed step. The
  // caller gets three roles and no error, so a short list does not prove that the table held no
  // more. Code that must know should use the iterated read, which reports the same overflow, as
  // checked next.
  EXPECT_EQ(dump_list(roles), R"([{"id":1,"name":"a","title":"A"},{"id":2,"name":"b","title":"B"},)"
                              R"({"id":3,"name":"c","title":"C"}])");
  // The same failure fails an iterated read with SQLite's message.
  EXPECT_EQ(iterate(db, "SELECT id, name, abs(-9223372036854775807 - 1) AS title FROM roles", role_fields().reader()),
            "error: integer overflow");
}

// The records are filled by hand, without a database, so this checks only the JSON form: all keys
// are present, in a fixed order, and unset optional fields are written as null.
TEST(RecordJson, KeysInDeclaredOrderWithNulls) {
  CrmTask task;
  task.id = 9;
  task.title = "تماس";
  task.status = "done";
  task.created_at = "2024";
  EXPECT_EQ(task.to_json().dump(),
            R"({"id":9,"contact_id":null,"contact_name":null,"title":"تماس","description":null,"due_date":null,)"
            R"("status":"done","created_at":"2024","created_by":null})");
  // Only the two text fields are set. The expected id of 0 and the empty lists come from the
  // record's own defaults, and lists print as [] and not as null.
  Contact empty;
  empty.name = "x";
  empty.created_at = "t";
  EXPECT_EQ(empty.to_json().dump(),
            R"({"id":0,"name":"x","economic_number":null,"national_id":null,"province":null,"city":null,)"
            R"("address_detail":null,"postal_code":null,"registration_number":null,"phone_fax":null,)"
            R"("phones":[],"bank_accounts":[],"tags":[],"created_at":"t","created_by":null})");
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // commas inside them would split the record into several macro arguments.
  EXPECT_EQ((Permission{2, "users.manage", "مدیریت"}).to_json().dump(),
            R"({"id":2,"key":"users.manage","title":"مدیریت"})");
  AccountLedgerEntry entry;
  // The smallest 64-bit integer has no positive counterpart, so code that negates it or passes it
  // through a narrower type would spoil it.
  entry.amount = INT64_MIN;
  const Json big = entry.to_json();
  // Checks the stored kind before the value, because get<int64_t>() would also convert a floating
  // number and could hide a change of type.
  EXPECT_TRUE(big["amount"].is_number_integer());
  EXPECT_EQ(big["amount"].get<int64_t>(), INT64_MIN);
}
