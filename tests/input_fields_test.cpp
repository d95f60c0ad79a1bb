// Input records read by their field tables: the same outcome, message for message, as the same
// fields read by hand; what the tables tell of each field; and the INSERT and UPDATE written from
// them, bound by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "areas/cashflow/cashflow_records.h"
#include "db/sqlite.h"
#include "records/input_fields.h"
#include "server/request_body.h"

namespace varqesh {
namespace {

// One field of each kind, read by hand and by a table, under the same record name.
struct HandLeaf {
  static constexpr std::string_view record_name = "Leaf";
  std::optional<std::string> a;
  std::optional<std::string> b;
  // Both leaf fields are defaulted, so an empty object reads as a leaf with neither set.
  static HandLeaf read(RecordReader& r) {
    HandLeaf v;
    v.a = r.defaulted<std::optional<std::string>>("a");
    v.b = r.defaulted<std::optional<std::string>>("b");
    return v;
  }
};

// The record name is the same as the table twin's because it appears in error texts, such as
// "expected struct Twin with 8 elements"; with another name, equal failures would compare as
// different.
struct HandRecord {
  static constexpr std::string_view record_name = "Twin";
  std::optional<std::string> number;
  std::string date;
  int64_t amount = 0;
  std::optional<bool> flag;
  SecretText secret;
  std::vector<int64_t> ids;
  std::optional<std::string> fax;
  std::vector<HandLeaf> leaves;
  // Keep these reads in the order of the entries in TableRecord::fields(). Array input is matched
  // by position, and with several fields missing or wrong the order can decide which one the
  // message names.
  static HandRecord read(RecordReader& r) {
    HandRecord v;
    v.number = r.optional<std::string>("number");
    v.date = r.required<std::string>("date");
    v.amount = r.required<int64_t>("amount");
    v.flag = r.optional<bool>("flag");
    v.secret = r.required<SecretText>("secret");
    v.ids = r.required<std::vector<int64_t>>("ids");
    v.fax = r.defaulted<std::optional<std::string>>("fax");
    v.leaves = r.defaulted<std::vector<HandLeaf>>("leaves");
    return v;
  }
};

struct TableLeaf {
  static constexpr std::string_view record_name = "Leaf";
  std::optional<std::string> a;
  std::optional<std::string> b;
  // The table is a function-local static, built on the first call and shared by every later one,
  // so callers may hold the reference.
  static const InputTable<TableLeaf>& fields() {
    static const InputTable<TableLeaf> table({
        defaulted(input<&TableLeaf::a>("a")),
        defaulted(input<&TableLeaf::b>("b")),
    });
    return table;
  }
};

struct TableRecord {
  static constexpr std::string_view record_name = "Twin";
  std::optional<std::string> number;
  std::string date;
  int64_t amount = 0;
  std::optional<bool> flag;
  SecretText secret;
  std::vector<int64_t> ids;
  std::optional<std::string> fax;
  std::vector<TableLeaf> leaves;
  static const InputTable<TableRecord>& fields() {
    using T = TableRecord;
    // The order of entries is the order of positions in array input: in [null,"d",1,null,"s",[]]
    // the "d" is the date and the 1 the amount. The tests below also address entries by index,
    // with number at 0 and fax at 6, so a new entry in the middle shifts them.
    static const InputTable<T> table({
        input<&T::number>("number"),
        input<&T::date>("date"),
        input<&T::amount>("amount"),
        input<&T::flag>("flag"),
        input<&T::secret>("secret").unstored(),
        input<&T::ids>("ids").unstored(),
        defaulted(input<&T::fax>("fax")),
        defaulted(input<&T::leaves>("leaves")).unstored(),
    });
    return table;
  }
};

// Turns a read into text so that two different record types can be compared: the decode message on
// failure, a fixed marker on success. The values read are dropped, so equal outcomes do not show
// equal values. Only DecodeError is caught; any other exception leaves the function.
template <class T>
std::string input_fields_outcome(const std::string& text) {
  try {
    (void)read_value<T>(Json::parse(text));
    return "<read>";
  } catch (const DecodeError& e) {
    return e.what();
  }
}

TEST(InputTables, ReadAsTheSameFieldsReadByHand) {
  // The objects cover missing, null, mistyped and unknown keys, a fraction where an integer is
  // due, and 9223372036854775808, one past the largest int64_t. The arrays run from empty to nine
  // elements, one more than the table has fields, and the last three inputs are neither object nor
  // array.
  const char* const inputs[] = {
      R"({"date":"d","amount":1,"secret":"s","ids":[]})",
      R"({})",
      R"({"date":"d"})",
      R"({"date":"d","amount":1,"secret":"s"})",
      R"({"date":5,"amount":"x","secret":1,"ids":[1]})",
      R"({"number":null,"date":"d","amount":1,"flag":1,"secret":"s","ids":[]})",
      R"({"date":"d","amount":1.0,"secret":"s","ids":[]})",
      R"({"date":"d","amount":9223372036854775808,"secret":"s","ids":[]})",
      R"({"date":"d","amount":1,"secret":"s","ids":[],"fax":null,"leaves":null})",
      R"({"date":"d","amount":1,"secret":"s","ids":[],"leaves":[{},[],["x"],[null,null,null]]})",
      R"({"date":"d","amount":1,"secret":"s","ids":[],"leaves":["x"]})",
      R"({"date":"d","amount":1,"secret":"s","ids":["1"],"unknown":{"a":[1]}})",
      R"([null,"d",1,null,"s",[]])",
      R"([null,"d",1,null,"s",[],null,[]])",
      R"([null,"d",1,null,"s"])",
      R"([null,"d",1])",
      R"([])",
      R"([null,"d",1,null,"s",[],null,[],1])",
      R"([null,"d","1",null,7,[]])",
      R"([1,"d",1,null,"s",[]])",
      R"("text")",
      R"(null)",
      R"(5)",
  };
  for (const char* text : inputs) {
    // The hand-written reading is the yardstick, so no message is spelled out here; a changed
    // message passes as long as both ways of reading change alike.
    EXPECT_EQ(input_fields_outcome<TableRecord>(text), input_fields_outcome<HandRecord>(text)) << text;
  }
  // The length a short array is told of is the table's.
  EXPECT_EQ(input_fields_outcome<TableRecord>(R"([null,"d"])"),
            "invalid length 2, expected struct Twin with 8 elements");

  // The loop above compares outcomes only, so one good record is checked value by value. Its leaf
  // is the short array ["x"], which fills a by position and leaves b to its default, and the
  // missing fax reads as empty.
  const TableRecord v = read_value<TableRecord>(
      Json::parse(R"({"number":"n","date":"d","amount":-3,"flag":false,"secret":"s","ids":[2,1],"leaves":[["x"]]})"));
  EXPECT_EQ(v.number, "n");
  EXPECT_EQ(v.date, "d");
  EXPECT_EQ(v.amount, -3);
  EXPECT_EQ(v.flag, false);
  EXPECT_EQ(v.secret.value, "s");
  EXPECT_EQ(v.ids, (std::vector<int64_t>{2, 1}));
  EXPECT_FALSE(v.fax);
  ASSERT_EQ(v.leaves.size(), 1u);
  EXPECT_EQ(v.leaves[0].a, "x");
  EXPECT_FALSE(v.leaves[0].b);
}

TEST(InputTables, TellEachFieldsKeyTypesAndPresence) {
  struct Expected {
    const char* key;
    const char* cpp;
    const char* ts;
    bool key_optional;
    const char* nested;
  };
  // One row for each table entry, in table order. An empty last column means the field holds no
  // nested record. The key of leaves may be left out although its type is no std::optional,
  // because the entry is defaulted, and its types say Leaf, the record_name, not the C++ name
  // TableLeaf.
  const Expected expected[] = {
      {"number", "std::optional<std::string>", "string | null", true, ""},
      {"date", "std::string", "string", false, ""},
      {"amount", "int64_t", "number", false, ""},
      {"flag", "std::optional<bool>", "boolean | null", true, ""},
      {"secret", "SecretText", "string", false, ""},
      {"ids", "std::vector<int64_t>", "number[]", false, ""},
      {"fax", "std::optional<std::string>", "string | null", true, ""},
      {"leaves", "std::vector<Leaf>", "Leaf[]", true, "Leaf"},
  };
  const auto& fields = TableRecord::fields().fields();
  // This has to stop the test on a mismatch, since the loop indexes expected by the table's size
  // and would run past its end if the table were longer.
  ASSERT_EQ(fields.size(), std::size(expected));
  for (size_t i = 0; i < fields.size(); ++i) {
    // The keys are C strings, so they are compared by content; EXPECT_EQ would compare the two
    // addresses.
    EXPECT_STREQ(fields[i].key, expected[i].key);
    EXPECT_EQ(fields[i].cpp_type(), expected[i].cpp) << expected[i].key;
    EXPECT_EQ(fields[i].ts_type(), expected[i].ts) << expected[i].key;
    EXPECT_EQ(fields[i].key_optional(), expected[i].key_optional) << expected[i].key;
    EXPECT_EQ(fields[i].nested_record(), expected[i].nested) << expected[i].key;
  }
  // key_optional() is true for number and fax alike, and only presence tells them apart. Without
  // the defaulted() wrapper the member's type decides: std::optional gives Optional, a plain
  // std::string gives Required.
  EXPECT_EQ(fields[6].presence, InputPresence::Defaulted);
  EXPECT_EQ(fields[0].presence, InputPresence::Optional);
  EXPECT_EQ(fields[1].presence, InputPresence::Required);
}

// The two sides' input records: one key list, under each side's own names where they differ.
TEST(InputTables, CashflowSidesReadUnderTheirOwnKeys) {
  // The keys are copied into std::string so that the == below compares their text and not
  // pointers.
  auto keys = [](const auto& table) {
    std::vector<std::string> out;
    for (const auto& f : table.fields()) out.push_back(f.key);
    return out;
  };
  const std::vector<std::string> expense = keys(ExpenseInput::fields());
  const std::vector<std::string> income = keys(IncomeInput::fields());
  ASSERT_EQ(expense.size(), income.size());
  // Each pair holds the expense key first and the income key second, which is the order the lookup
  // below builds its pair in.
  const std::vector<std::pair<std::string, std::string>> renamed = {{"expense_number", "income_number"},
                                                                    {"expense_date", "income_date"},
                                                                    {"supplier_name", "customer_name"},
                                                                    {"supplier_phone", "customer_phone"},
                                                                    {"supplier_address", "customer_address"}};
  size_t differing = 0;
  for (size_t i = 0; i < expense.size(); ++i) {
    if (expense[i] == income[i]) continue;
    ++differing;
    EXPECT_NE(std::find(renamed.begin(), renamed.end(), std::pair{expense[i], income[i]}), renamed.end())
        << expense[i] << " / " << income[i];
  }
  // The loop proves that every difference is a listed pair, and this count that none is left over.
  // A table refuses a repeated key, so five differing positions must be five different pairs.
  EXPECT_EQ(differing, renamed.size());
  EXPECT_EQ(expense[0], "expense_number");
  // The expected length is taken from the key list, so adding a field to the table needs no edit
  // here.
  EXPECT_EQ(input_fields_outcome<ExpenseInput>(R"(["E",""])"),
            "invalid length 2, expected struct ExpenseInput with " + std::to_string(expense.size()) + " elements");
  EXPECT_EQ(input_fields_outcome<IncomeInput>(R"({"income_date":"d","category_id":1})"), "missing field `amount`");
  // Both party keys are given on purpose: supplier_name is no key of the income table, so it is
  // passed over and party_name comes from customer_name.
  const auto in = read_value<IncomeInput>(
      Json::parse(R"({"income_date":"d","category_id":1,"amount":5,"customer_name":"c","supplier_name":"s"})"));
  EXPECT_EQ(in.party_name, "c");
}

// The LAN bodies refuse a listed key given twice before reading: their lists are their tables' keys.
template <class R>
std::vector<std::string> input_fields_listed_and_read(bool listed) {
  // Both branches give plain strings in declaration order, so the comparisons below fail on a
  // different order as well as on a missing or extra key.
  std::vector<std::string> out;
  if (listed) {
    for (std::string_view k : R::listed_keys) out.emplace_back(k);
  } else {
    for (const auto& f : R::fields().fields()) out.emplace_back(f.key);
  }
  return out;
}

TEST(InputTables, LanBodiesListTheKeysTheyRead) {
  EXPECT_EQ(input_fields_listed_and_read<LoginRequest>(true), input_fields_listed_and_read<LoginRequest>(false));
  EXPECT_EQ(input_fields_listed_and_read<ResetAdminPasswordRequest>(true),
            input_fields_listed_and_read<ResetAdminPasswordRequest>(false));
  EXPECT_EQ(input_fields_listed_and_read<InvokeRequest>(true), input_fields_listed_and_read<InvokeRequest>(false));
  // The payload may be left out of the body; it then reads as JSON null instead of failing as a
  // missing field.
  EXPECT_TRUE(read_value<InvokeRequest>(Json::parse(R"({"command":"c"})")).payload.is_null());
}

// A table's record as the INSERT and UPDATE written from it store it: each stored field under its
// column in its stored form, the statement's own columns beside them, every value bound by name.
struct StoredNote {
  static constexpr std::string_view record_name = "StoredNote";
  std::string title;
  std::optional<std::string> body;
  int64_t amount = 0;
  std::optional<int64_t> parent_id;
  std::vector<std::string> tags;
  std::optional<std::string> typed_number;
  static const InputTable<StoredNote>& fields() {
    using N = StoredNote;
    // The name given to input() is the key that is read, and also the column unless column() names
    // another: body is read from "body" and stored under "text". The tags are stored as their
    // count, so ["x","y"] becomes 2. The typed number is read but unstored, which leaves the
    // number column for the statement to supply.
    static const InputTable<N> table({
        input<&N::title>("title", store_trimmed),
        input<&N::body>("body", store_cleaned).column("text"),
        input<&N::amount>("amount"),
        input<&N::parent_id>("parent_id"),
        defaulted(
            input<&N::tags>(
                "tags", [](const std::vector<std::string>& t) -> SqlValue { return static_cast<int64_t>(t.size()); }))
            .column("tag_count"),
        input<&N::typed_number>("number").unstored(),
    });
    return table;
  }
};

TEST(InputTables, WriteTheirInsertAndUpdate) {
  const InputTable<StoredNote>& t = StoredNote::fields();
  // An extra column given by name alone is bound to a parameter of that name, while one with a
  // second part takes that SQL expression as its value. The day expression reuses :title, so it
  // needs no parameter of its own.
  EXPECT_EQ(t.insert_sql("notes", {{"number"}, {"day", "substr(:title, 1, 2)"}}),
            "INSERT INTO notes (title, text, amount, parent_id, tag_count, number, day) "
            "VALUES (:title, :text, :amount, :parent_id, :tag_count, :number, substr(:title, 1, 2))");
  // The condition goes in after WHERE as written, so the caller must bind its :id too.
  EXPECT_EQ(t.update_sql("notes", {{"number"}}, "id = :id"),
            "UPDATE notes SET title = :title, text = :text, amount = :amount, parent_id = :parent_id, "
            "tag_count = :tag_count, number = :number WHERE id = :id");

  Connection db(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  db.execute_batch(
      "CREATE TABLE notes(id INTEGER PRIMARY KEY, title TEXT, text TEXT, amount INTEGER, parent_id INTEGER, "
      "tag_count INTEGER, number TEXT, day TEXT)");
  // Joins the row into one string for a single comparison. In SQL, || with a NULL operand gives
  // NULL, so each column that may be NULL here is wrapped in COALESCE; otherwise one of them would
  // blank the whole result.
  auto row = [&] {
    return db.query_row(
        "SELECT title || '|' || COALESCE(text, 'NULL') || '|' || amount || '|' || "
        "COALESCE(parent_id, 'NULL') || '|' || tag_count || '|' || number || '|' || COALESCE(day, '') "
        "FROM notes WHERE id = 1",
        {}, [](const Row& r) { return r.text(0); });
  };
  const StoredNote note = read_value<StoredNote>(
      Json::parse(R"({"title":"  ab c ","body":"   ","amount":7,"parent_id":null,"tags":["x","y"],"number":"N"})"));
  // params() covers the table's stored fields only. The number has to be set by hand before the
  // insert runs, and the "N" in the input never reaches the database.
  NamedParams p = t.params(note);
  p.set("number", "N-1");
  db.execute(t.insert_sql("notes", {{"number"}, {"day", "substr(:title, 1, 2)"}}), p);
  // The title is stored trimmed, the blank body as NULL and the two tags as 2. The day is cut from
  // the bound title, which is already trimmed, hence "ab".
  EXPECT_EQ(row(), "ab c|NULL|7|NULL|2|N-1|ab");

  // The same record as an array, in table order: title, body, amount, parent_id, tags, number.
  const StoredNote edit = read_value<StoredNote>(Json::parse(R"(["t"," b ",-1,4,[],null])"));
  NamedParams q = t.params(edit);
  q.set("number", "N-2").set("id", 1);
  EXPECT_EQ(db.execute(t.update_sql("notes", {{"number"}}, "id = :id"), q), 1);
  // The day is still "ab" although the title is now "t", because the UPDATE does not name that
  // column.
  EXPECT_EQ(row(), "t|b|-1|4|0|N-2|ab");
}

// Has no table or record name of its own, so each case below can build a different table over the
// same members.
struct TwoKeys {
  int64_t a = 0;
  int64_t b = 0;
  std::vector<int64_t> list;
};

// Does the reading step by step for a table passed in, with the record name given to the reader by
// hand. The reader is finished only after the table has taken its fields.
TwoKeys read_value_by(const InputTable<TwoKeys>& table, const char* text) {
  const Json value = Json::parse(text);
  RecordReader r(value, "TwoKeys");
  TwoKeys v = table.read(r);
  r.finish();
  return v;
}

TEST(InputTables, RefuseTwoFieldsOfOneKeyOrColumnAndStoringAListWithoutStoredForm) {
  using K = TwoKeys;
  EXPECT_THROW(InputTable<K>({input<&K::a>("a"), input<&K::b>("a")}), std::logic_error);
  // The keys differ here, but the second field's column is renamed onto the first one's, which
  // defaults to its key; the constructor refuses that as well.
  EXPECT_THROW(InputTable<K>({input<&K::a>("a"), input<&K::b>("b").column("a")}), std::logic_error);
  // A list is read as any field; only storing it needs a stored form.
  const InputTable<K> read_only({input<&K::a>("a"), input<&K::list>("list")});
  EXPECT_EQ(read_value_by(read_only, R"({"a":1,"list":[2]})").list, (std::vector<int64_t>{2}));
  // The missing stored form is reported on use, by the statement and by the parameters, and not
  // when the table is built, so a table that is only read from may hold such a list.
  EXPECT_THROW(read_only.insert_sql("t"), std::logic_error);
  EXPECT_THROW(read_only.params(K{}), std::logic_error);
  // An unstored field claims no column, so b may take the name "list" without a clash.
  EXPECT_NO_THROW(
      InputTable<K>({input<&K::list>("list").unstored(), input<&K::b>("b").column("list")}).insert_sql("t"));
}

struct Amounts {
  static constexpr std::string_view record_name = "Amounts";
  int64_t amount = 0;
  std::optional<int64_t> fee;
  int64_t count = 0;
  std::string note;
};

TEST(InputTables, CheckTheirAmountsAgainstTheMoneyCeiling) {
  using A = Amounts;
  // Only amount and fee are marked as amounts; count is left plain to show that an unmarked
  // integer may hold any value.
  const InputTable<A> table({input<&A::amount>("amount").amount_field(), input<&A::fee>("fee").amount_field(),
                             input<&A::count>("count"), input<&A::note>("note")});
  struct Case {
    const char* what;
    A record;
    bool refused;
  };
  const int64_t beyond = kMaxMoneyAmount + 1;
  // The ceiling itself is allowed with either sign, and one beyond it is refused. An empty fee
  // passes. INT64_MIN has a row of its own because its negation does not fit in int64_t, so a
  // check that first takes the absolute value would overflow.
  const Case cases[] = {
      {"every amount at the ceiling", {kMaxMoneyAmount, -kMaxMoneyAmount, 0, ""}, false},
      {"no fee", {-kMaxMoneyAmount, std::nullopt, 0, ""}, false},
      {"the amount beyond", {beyond, std::nullopt, 0, ""}, true},
      {"the fee below", {0, -beyond, 0, ""}, true},
      {"the fee at the smallest integer", {0, INT64_MIN, 0, ""}, true},
      {"a field that is no amount is not checked", {0, std::nullopt, INT64_MAX, ""}, false},
  };
  for (const Case& c : cases) {
    // Stays empty when nothing is thrown, so one comparison covers both the accepted and the
    // refused cases.
    std::string error;
    try {
      table.check_money_ceilings(c.record);
    } catch (const AppError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.refused ? kAmountTooLargeText : "") << c.what;
  }
  // Marking a text field as an amount fails while the entry is being built, before any table or
  // record exists.
  EXPECT_THROW(input<&A::note>("note").amount_field(), std::logic_error);
}

}  // namespace
}  // namespace varqesh
