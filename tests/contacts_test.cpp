// Contacts: how an add or edit stores its input (cleaned phone and bank-account lists, trimmed texts,
// the main phone and the older columns), the contact list's order and reading, and the refusals of
// a delete, so that no payment, debt or cheque is left naming a contact that is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/auth/current_user.h"
#include "areas/contacts/contacts.h"
#include "dispatch/dispatcher.h"
#include "support/ledger_invariant.h"

namespace varqesh {
namespace {

using testing::error_text_of;
using testing::without_zwnj;

// Inputs are written as JSON text so that a case can leave a key out, which is a different input
// from sending the key with blank text.
ContactInput input_of(const std::string& json) { return read_value<ContactInput>(Json::parse(json)); }

// Each test starts from the book that BookTest sets up and reaches it two ways: through app_ for
// the code under test, and through conn() for rows and checks written directly in SQL.
class ContactsTest : public testing::BookTest {
 protected:
  // The stored columns an add or edit writes, "|"-separated, NULL as "-".
  std::string stored(int64_t id) {
    // The order of the columns is part of every expected string below, and created_by has to stay
    // last: it is read by its position, 14, as the one integer among texts. A column added in the
    // middle would shift both.
    return conn().query_row(
        "SELECT name, type, economic_number, national_id, province, city, address_detail, address, postal_code, "
        "registration_number, phone_fax, phone, phones, bank_accounts, created_by FROM contacts WHERE id = ?1",
        {id}, [](const Row& r) {
          std::string out;
          for (int i = 0; i < r.column_count(); ++i) {
            if (i > 0) out += "|";
            // The NULL test comes first, and an empty text prints as nothing, so the two stay
            // distinguishable: a blank name gives "|customer|...", while a missing city gives "-".
            out += r.is_null(i) ? "-" : (i == 14 ? std::to_string(r.integer(i)) : r.text(i));
          }
          return out;
        });
  }
  int64_t count(const std::string& sql) { return conn().query_integer(sql); }
};

TEST_F(ContactsTest, AddStoresTheCleanedInput) {
  struct Case {
    const char* what;
    const char* input;
    const char* stored;
  };
  // In each expected string the 7th and 8th places are address_detail and address, and the 11th
  // and 12th are phone_fax and phone, which is why one input value shows up twice. Blank entries
  // are dropped before a list is cut to three: of "  ", 0912, 0935, 0936, 0937 the stored list is
  // 0912, 0935, 0936, where cutting first would have left only two. An account sent as a plain
  // array is read by position, so "x" becomes bank_name and "v" account_number.
  const std::vector<Case> cases = {
      {"name only", R"({"name":"علی"})", "علی|customer|-|-|-|-|-|-|-|-|-|-|[]|[]|-"},
      {"texts trimmed, blank ones NULL, the address twice",
       R"({"name":"  شرکت نور\t","economic_number":" 123 ","national_id":"   ","province":"تهران","city":"",)"
       R"("address_detail":" خیابان آزادی ","postal_code":"1","registration_number":" 9 "})",
       "شرکت نور|customer|123|-|تهران|-|خیابان آزادی|خیابان آزادی|1|9|-|-|[]|[]|-"},
      {"five phones, the first blank: the next three, and the first of them is the main phone",
       R"({"name":"a","phone_fax":"021","phones":["  ","  0912 ","0935","0936","0937"]})",
       R"(a|customer|-|-|-|-|-|-|-|-|0912|0912|["0912","0935","0936"]|[]|-)"},
      {"no phones: the given main phone, trimmed", R"({"name":"a","phone_fax":" 021 "})",
       "a|customer|-|-|-|-|-|-|-|-|021|021|[]|[]|-"},
      {"no phones and a blank main phone", R"({"name":"a","phone_fax":"  ","phones":[" ",""]})",
       "a|customer|-|-|-|-|-|-|-|-|-|-|[]|[]|-"},
      {"a phone with a quote is escaped in the stored list", R"({"name":"a","phones":["1\"2"]})",
       R"(a|customer|-|-|-|-|-|-|-|-|1"2|1"2|["1\"2"]|[]|-)"},
      {"four accounts, the second blank: the others kept exactly as sent, all five keys",
       R"({"name":"a","bank_accounts":[{"bank_name":" ملت "},{"bank_name":" ","card_number":"\t"},)"
       R"({"holder_name":"رضا"},["x","y","z","w","v"]]})",
       R"(a|customer|-|-|-|-|-|-|-|-|-|-|[]|[{"bank_name":" ملت ","holder_name":null,"card_number":null,)"
       R"("sheba_number":null,"account_number":null},{"bank_name":null,"holder_name":"رضا","card_number":null,)"
       R"("sheba_number":null,"account_number":null},{"bank_name":"x","holder_name":"y","card_number":"z",)"
       R"("sheba_number":"w","account_number":"v"}]|-)"},
      {"five accounts keep only the first three",
       R"({"name":"a","bank_accounts":[{"bank_name":"1"},{"bank_name":"2"},{"bank_name":"3"},{"bank_name":"4"}]})",
       R"(a|customer|-|-|-|-|-|-|-|-|-|-|[]|[{"bank_name":"1","holder_name":null,"card_number":null,)"
       R"("sheba_number":null,"account_number":null},{"bank_name":"2","holder_name":null,"card_number":null,)"
       R"("sheba_number":null,"account_number":null},{"bank_name":"3","holder_name":null,"card_number":null,)"
       R"("sheba_number":null,"account_number":null}]|-)"},
      {"a blank name is stored empty (the page refuses it first)", R"({"name":"   "})",
       "|customer|-|-|-|-|-|-|-|-|-|-|[]|[]|-"},
  };
  // The cases add to one book without clearing it; each reads back only the id it was given, so
  // earlier rows do not disturb later ones.
  for (const Case& c : cases) {
    const int64_t id = add_contact(app_, input_of(c.input), std::nullopt);
    EXPECT_EQ(stored(id), c.stored) << c.what;
  }
}

TEST_F(ContactsTest, AddKeepsTheCreatorAndTheCreationTimeAndIgnoresTags) {
  // The creator is the third argument and not part of the input, so 7 must come out in the last
  // column.
  const int64_t id = add_contact(app_, input_of(R"({"name":"a","tags":["vip","x"]})"), 7);
  EXPECT_EQ(stored(id), "a|customer|-|-|-|-|-|-|-|-|-|-|[]|[]|7");
  // Counts cannot be negative, so a sum of 0 proves that both tables are empty.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tags") + count("SELECT COUNT(*) FROM contact_tags"), 0);
  // The creation time differs on each run, so it is only checked to be set; the tags column holds
  // an empty list although two tags were sent.
  EXPECT_EQ(count("SELECT COUNT(*) FROM contacts WHERE created_at IS NOT NULL AND tags = '[]'"), 1);
}

TEST_F(ContactsTest, TheCommandRecordsTheCommandsOwnUser) {
  // The command's JSON carries no creator, so whatever lands in created_by was taken from the
  // current user at the time of the call. The reply's value is the new contact's id.
  const auto add = [&](const char* name) {
    Reply added = run_command_blocking(app_, "add_contact", Json{{"contact", {{"name", name}}}});
    EXPECT_TRUE(added.ok) << added.error;
    return stored(added.value.get<int64_t>());
  };
  // The local user is set by a free function and not through app_, so the test states its starting
  // point instead of relying on what ran before.
  set_local_user(std::nullopt);
  EXPECT_EQ(add("nobody"), "nobody|customer|-|-|-|-|-|-|-|-|-|-|[]|[]|-");
  set_local_user(7);
  EXPECT_EQ(add("desktop"), "desktop|customer|-|-|-|-|-|-|-|-|-|-|[]|[]|7");
  {
    // A LAN client's command: its session's user, whoever is logged in on the desktop.
    RemoteUserScope lan_session(3);
    // The local user is still 7 here, so a stored 3 shows that the session's user wins over it.
    // The braces end the scope before the local user is reset.
    EXPECT_EQ(add("lan"), "lan|customer|-|-|-|-|-|-|-|-|-|-|[]|[]|3");
  }
  // Leaves no user behind: another test expects created_by to be null after an add through the
  // dispatcher.
  set_local_user(std::nullopt);
}

TEST_F(ContactsTest, UpdateRewritesTheFieldsAndKeepsKindCreationCreatorAndTags) {
  // City, phones and an account are filled in here so that the update, which leaves them out, can
  // be seen to clear them.
  const int64_t id = add_contact(
      app_, input_of(R"({"name":"a","city":"قم","phones":["0912"],"bank_accounts":[{"bank_name":"ملت"}]})"), 3);
  // Written in SQL because an add always stores the type "customer" and the current time; the
  // update has to be tried on values that differ from those defaults.
  conn().execute(
      "UPDATE contacts SET type = 'supplier', created_at = '2020-01-01 00:00:00', tags = '[\"old\"]', "
      "customer_code = 'C1' WHERE id = ?1",
      {id});
  update_contact(app_, id, input_of(R"({"name":" b ","address_detail":"x","phone_fax":"021","tags":["t"]})"));
  // An update replaces the whole set of fields and does not merge: the omitted city is NULL, both
  // lists are [], and with no phones left the main phone is the given 021 in place of 0912. The
  // type and the creator 3 stay.
  EXPECT_EQ(stored(id), "b|supplier|-|-|-|-|x|x|-|-|021|021|[]|[]|3");
  // The update sent the tag "t", yet the stored list is still the old one.
  EXPECT_EQ(count("SELECT COUNT(*) FROM contacts WHERE created_at = '2020-01-01 00:00:00' AND tags = '[\"old\"]' "
                  "AND customer_code = 'C1'"),
            1);

  // An id that names no contact (never stored, or deleted meanwhile by another user): refused, so
  // that the form does not report a save that stored nothing; nothing changes.
  EXPECT_EQ(without_zwnj(error_text_of([&] { update_contact(app_, id + 100, input_of(R"({"name":"c"})")); })),
            without_zwnj(kContactMissingText));
  // The existing contact is untouched by the refused update, and the count that follows shows that
  // no row was inserted for the unknown id either.
  EXPECT_EQ(stored(id), "b|supplier|-|-|-|-|x|x|-|-|021|021|[]|[]|3");
  EXPECT_EQ(count("SELECT COUNT(*) FROM contacts"), 1);
  // The same refusal seen by a client: through the dispatcher it arrives as a failed reply
  // carrying the text, not as an exception.
  Reply missing = run_command_blocking(app_, "update_contact", Json::parse(R"({"id":99999,"contact":{"name":"c"}})"));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "شخص یافت نشد");

  // An update that writes the stored values again is a change like any other.
  update_contact(app_, id, input_of(R"({"name":" b ","address_detail":"x","phone_fax":"021"})"));
}

TEST_F(ContactsTest, ListIsByNameAndReadsTheStoredFormsLeniently) {
  // The contacts are added as b, آرش, Z, a, which differs from the expected order, so a list
  // sorted by id would fail.
  const int64_t b = add_contact(app_, input_of(R"({"name":"b","phones":["0912"]})"), std::nullopt);
  const int64_t persian = add_contact(app_, input_of(R"({"name":"آرش"})"), std::nullopt);
  const int64_t upper = add_contact(app_, input_of(R"({"name":"Z"})"), std::nullopt);
  const int64_t a = add_contact(app_, input_of(R"({"name":"a"})"), std::nullopt);
  // Rows of older versions: the main phone only in the older column, lists that do not read.
  conn().execute(
      "UPDATE contacts SET phone_fax = '  ', phone = '021', phones = '[1,2]', bank_accounts = 'x' "
      "WHERE id = ?1",
      {a});
  // Text after a complete array makes the whole list unreadable, so phones comes back empty and
  // not as ["1"]. A NULL account list also reads as empty.
  conn().execute("UPDATE contacts SET bank_accounts = NULL, phones = '[\"1\"] tail' WHERE id = ?1", {b});

  const std::vector<Contact> list = get_contacts(app_);
  std::vector<int64_t> order;
  for (const Contact& c : list) order.push_back(c.id);
  // Capitals sort before small letters and Persian after both: "Z" is byte 0x5A, "a" is 0x61, and
  // "آ" starts with 0xD8.
  EXPECT_EQ(order, (std::vector<int64_t>{upper, a, b, persian}));  // byte order of UTF-8
  // The blank phone_fax counts as missing, so the older phone column supplies the number.
  EXPECT_EQ(list[1].phone_fax, "021");
  // [1,2] is valid JSON, but its items are numbers and not texts, and that is enough to give an
  // empty list.
  EXPECT_TRUE(list[1].phones.empty());
  EXPECT_TRUE(list[1].bank_accounts.empty());
  // The main phone is a column of its own, so it survives an unreadable phones list.
  EXPECT_EQ(list[2].phone_fax, "0912");
  EXPECT_TRUE(list[2].phones.empty());
  EXPECT_TRUE(list[2].bank_accounts.empty());

  // The one-contact read of the contact ledger uses the same query.
  EXPECT_EQ(query_contact_by_id(conn(), persian).name, "آرش");
  // The one-contact read raises an error for an unknown id instead of returning an empty contact,
  // and the text is the database layer's own, not the one update_contact gives.
  EXPECT_EQ(error_text_of([&] { query_contact_by_id(conn(), 999); }), "Query returned no rows");
}

TEST_F(ContactsTest, ListThroughTheDispatcherWritesTheDeclaredKeys) {
  Reply added = run_command_blocking(
      app_, "add_contact",
      Json::parse(R"({"contact":{"name":"رضا","phones":["0912"],"bank_accounts":[{"card_number":"6037"}]}})"));
  // ASSERT and not EXPECT, here and on the list: the lines below index into the reply, so going on
  // after a failure would read an element that is not there.
  ASSERT_TRUE(added.ok) << added.error;
  Reply list = run_command_blocking(app_, "get_contacts", Json::object());
  ASSERT_TRUE(list.ok) << list.error;
  ASSERT_EQ(list.value.size(), 1u);
  const Json& c = list.value[0];
  std::vector<std::string> keys;
  // The keys are compared in the order they are written, not as a set. "id", "name",
  // "economic_number" is not alphabetical, so the check also needs a Json type that keeps
  // insertion order.
  for (auto it = c.begin(); it != c.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "economic_number", "national_id", "province", "city",
                                            "address_detail", "postal_code", "registration_number", "phone_fax",
                                            "phones", "bank_accounts", "tags", "created_at", "created_by"}));
  EXPECT_EQ(c["id"], added.value);
  // Only card_number was sent; the other four keys are still written, as null, so a reader finds
  // the same five keys in an account.
  EXPECT_EQ(
      c["bank_accounts"].dump(),
      R"([{"bank_name":null,"holder_name":null,"card_number":"6037","sheba_number":null,"account_number":null}])");
  EXPECT_EQ(c["tags"].dump(), "[]");
  // This holds only while no local user is set, since the command records the current user as
  // creator.
  EXPECT_TRUE(c["created_by"].is_null());

  // A missing name is refused while the arguments are read, with a message naming the argument. A
  // blank name is different: it passes and is stored as empty text.
  Reply missing_name = run_command_blocking(app_, "update_contact", Json::parse(R"({"id":1,"contact":{}})"));
  EXPECT_EQ(missing_name.error, "invalid args `contact` for command `update_contact`: missing field `name`");
}

TEST_F(ContactsTest, DeleteRefusesWhileAnythingNamesTheContact) {
  struct Case {
    const char* what;
    const char* rows;  // ?1 is the contact
    const char* refusal;
  };
  // The cases keep bare pointers into these three strings, so the strings must be named variables
  // that outlive the list.
  const std::string docs = without_zwnj(kContactHasDocumentsText);
  const std::string moves = without_zwnj(kContactHasMovementsText);
  const std::string fk = "FOREIGN KEY constraint failed";
  // The refusals come from three places. Documents are looked for first, then payments, debts and
  // cheques, where a cancelled or settled row still counts. The last two cases are caught by
  // neither check and are stopped by the database's foreign keys, hence the different text.
  const std::vector<Case> cases = {
      {"a document", "INSERT INTO documents (contact_id, date) VALUES (?1, '2024-01-01')", docs.c_str()},
      {"a document and a payment: the documents come first",
       "INSERT INTO documents (contact_id, date) VALUES (?1, '2024-01-01');"
       "INSERT INTO contact_manual_payments (contact_id, payment_type, payment_date) VALUES (?1, 'pay_to_customer', "
       "'2024-01-01')",
       docs.c_str()},
      {"a cancelled payment",
       "INSERT INTO contact_manual_payments (contact_id, payment_type, payment_date, status) "
       "VALUES (?1, 'receive_from_customer', '2024-01-01', 'cancelled')",
       moves.c_str()},
      {"a settled debt",
       "INSERT INTO manual_debts (contact_id, debt_type, issue_date, status) VALUES (?1, 'receivable', '2024-01-01', "
       "'settled')",
       moves.c_str()},
      {"a received cheque",
       "INSERT INTO cheques_received (cheque_number, bank_name, issue_date, due_date, contact_id, contact_name) "
       "VALUES ('1', 'b', '2024-01-01', '2024-02-01', ?1, 'n')",
       moves.c_str()},
      {"an issued cheque",
       "INSERT INTO cheques_issued (cheque_number, bank_name, issue_date, due_date, contact_id, payee_name) "
       "VALUES ('1', 'b', '2024-01-01', '2024-02-01', ?1, 'n')",
       moves.c_str()},
      {"the holder of an imprest period",
       "INSERT INTO imprest_periods (title, holder_contact_id, start_date) VALUES ('t', ?1, '2024-01-01')", fk.c_str()},
      {"the contact a received cheque was passed on to",
       "INSERT INTO cheques_received (cheque_number, bank_name, issue_date, due_date, contact_name, "
       "transferred_to_contact_id) VALUES ('1', 'b', '2024-01-01', '2024-02-01', 'n', ?1)",
       fk.c_str()},
  };
  for (const Case& c : cases) {
    const int64_t id = add_contact(app_, input_of(R"({"name":"a"})"), std::nullopt);
    std::string rows = c.rows;
    // The rows run as one batch with no bound values, so the id is written into the text. Each ?1
    // has to be replaced, as the second case holds two; the loop ends because an id's digits never
    // contain a question mark.
    for (size_t at; (at = rows.find("?1")) != std::string::npos;) rows.replace(at, 2, std::to_string(id));
    conn().execute_batch(rows);
    // Cheques are counted only while they still name a contact. A delete that kept the cheque but
    // set its link to NULL would therefore lower the number, which a plain row count would miss.
    const auto referring = [&] {
      return count(
          "SELECT (SELECT COUNT(*) FROM documents) + (SELECT COUNT(*) FROM contact_manual_payments) + "
          "(SELECT COUNT(*) FROM manual_debts) + (SELECT COUNT(*) FROM cheques_received WHERE contact_id "
          "IS NOT NULL OR transferred_to_contact_id IS NOT NULL) + (SELECT COUNT(*) FROM cheques_issued "
          "WHERE contact_id IS NOT NULL) + (SELECT COUNT(*) FROM imprest_periods)");
    };
    const int64_t before = referring();
    EXPECT_EQ(error_text_of([&] { delete_contact(app_, id); }), c.refusal) << c.what;
    // The contact must still be there, also when the refusal came from a foreign key during the
    // delete itself.
    EXPECT_EQ(count("SELECT COUNT(*) FROM contacts WHERE id = " + std::to_string(id)), 1) << c.what;
    EXPECT_EQ(referring(), before) << c.what;
    // Empties the referring tables so that the next case is refused for its own row alone; a
    // leftover document belongs to an earlier contact but would still blur the counts. The
    // contacts stay, as each case looks only at its own id.
    conn().execute_batch(
        "DELETE FROM documents; DELETE FROM contact_manual_payments; DELETE FROM manual_debts; "
        "DELETE FROM cheques_received; DELETE FROM cheques_issued; DELETE FROM imprest_periods;");
  }
}

TEST_F(ContactsTest, DeleteTakesTheTagLinksAndNotesAndKeepsTheTags) {
  // These are the rows that do not block a delete: a tag link, an interaction and a task, each
  // naming the contact.
  const int64_t id = add_contact(app_, input_of(R"({"name":"a"})"), std::nullopt);
  conn().execute_batch(
      "INSERT INTO tags (id, name) VALUES (5, 'vip');"
      "INSERT INTO contact_tags (contact_id, tag_id, slot) VALUES (" +
      std::to_string(id) +
      ", 5, 1);"
      "INSERT INTO crm_interactions (contact_id) VALUES (" +
      std::to_string(id) +
      ");"
      "INSERT INTO crm_tasks (contact_id, title) VALUES (" +
      std::to_string(id) + ", 't');");
  delete_contact(app_, id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM contacts"), 0);
  // Links and interactions have no meaning without their contact, so they go with it; the sum is 0
  // only if both tables are empty.
  EXPECT_EQ(count("SELECT COUNT(*) FROM contact_tags") + count("SELECT COUNT(*) FROM crm_interactions"), 0);
  // The task outlives the contact with its link set to NULL, unlike the interaction, which is
  // removed.
  EXPECT_EQ(count("SELECT COUNT(*) FROM crm_tasks WHERE contact_id IS NULL"), 1);
  // The tag itself is shared between contacts, so only the link to this one may go.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tags"), 1);
  // An id that names no contact: both counts are 0 and nothing happens.
  delete_contact(app_, 999);
}

}  // namespace
}  // namespace varqesh
