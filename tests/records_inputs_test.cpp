// Argument records of contacts, payments, debts, calendar, users, CRM and SMS: the shapes each
// accepts and the exact message of each refusal.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

#include "areas/auth/user_records.h"
#include "areas/calendar/calendar_records.h"
#include "areas/contacts/contact_inputs.h"
#include "areas/crm/crm_records.h"
#include "areas/payments/payment_records.h"
#include "areas/sms/sms_records.h"
#include "areas/tags/tag_records.h"

namespace varqesh {
namespace {

// The reader's message for `json` read as T, or "" when it reads.
template <class T>
std::string outcome(const Json& json) {
  // The value read is discarded, because only acceptance or refusal matters here. Just DecodeError
  // is caught, so an exception of another type leaves this function and fails the calling test
  // instead of passing for a refusal message.
  try {
    (void)read_value<T>(json);
    return "";
  } catch (const DecodeError& e) {
    return e.what();
  }
}

// One row of a table. The record type is hidden inside `read`, which lets rows for ContactInput,
// LoginInput and the rest sit in one array. Rows are brace-initialised by position, so the order
// of these four members must match the order written in every row. The three text members are bare
// pointers that own nothing, so what they point to must outlive the row; string literals do.
struct Case {
  const char* label;
  // Takes a parsed value, not text. Building a table therefore parses nothing; the tests parse
  // `json` when they run a row.
  std::function<std::string(const Json&)> read;
  // Either shape of a record: an object matched by key, or an array matched by position. Raw
  // string literals keep the JSON quotes unescaped.
  const char* json;
  // Compared in full, so a change of wording in the reader shows up here. The wording separates
  // kinds of fault: `1500.0` for an i64 is an "invalid type" although it is whole, while
  // 9223372036854775808, one past the largest int64, is an "invalid value".
  const char* expected;  // "" when the value reads
};

// Fixes T at compile time and returns an ordinary callable. as<LoginInput>() gives a function that
// runs outcome<LoginInput> on whatever JSON it is handed.
template <class T>
std::function<std::string(const Json&)> as() {
  return [](const Json& j) { return outcome<T>(j); };
}

// A failing case names itself by its label and input, not by its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.label << ": " << c.json; }

// The case's label as a test name: its words joined, each capitalised ("bulk 2 elements" gives
// "Bulk2Elements"). Test names must be unique, which GoogleTest checks when it registers them.
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  // Starts true so that the first letter of the label is capitalised without a separate case for
  // it.
  bool word_start = true;
  for (const char* p = info.param.label; *p; ++p) {
    // The character functions from <cctype> are undefined for negative values other than EOF, and
    // plain char may be signed, so the byte is widened through unsigned char first.
    const unsigned char ch = static_cast<unsigned char>(*p);
    // GoogleTest does not accept spaces or hyphens in parameter names, so every such character is
    // dropped and only marks a word boundary. An underscore counts as a boundary too: "contact
    // null phone_fax" gives "ContactNullPhoneFax". Two labels that differ only in punctuation or
    // spacing at the same boundaries would therefore collide.
    if (!std::isalnum(ch)) {
      word_start = true;
      continue;
    }
    // toupper leaves a digit unchanged, but the digit still uses up the word start: "contact 13
    // elements" becomes "Contact13Elements", with the capital E coming from the space before it.
    name += word_start ? static_cast<char>(std::toupper(ch)) : static_cast<char>(ch);
    word_start = false;
  }
  return name;
}

// Carries no state of its own; each test instance gets its row through GetParam().
class InputRecordShapes : public ::testing::TestWithParam<Case> {};

// Runs once for each row of kCases, so one failing row does not stop the others from being
// checked.
TEST_P(InputRecordShapes, GiveTheExactOutcome) {
  const Case& c = GetParam();
  // The parse happens while the argument is built, before outcome's try block is entered. A row
  // whose text is not valid JSON thus cannot be mistaken for a record refusal.
  EXPECT_EQ(c.read(Json::parse(c.json)), c.expected) << c.label << ": " << c.json;
}

// Within each group the rows probe the same edges. Unknown object keys are skipped, but surplus
// array elements are refused. Optional fields may be absent from an object, yet an array must
// usually hold a null in their place: BulkSmsInput reads without `contact_ids` as an object but
// refuses 2 elements. Some records let a tail be left off: ContactInput accepts 8 of its 12
// elements, ManualDebtInput 5 of 6 and CrmInteractionInput 4 of 6. The refusal still names the
// full count, as in "invalid length 7, expected struct ContactInput with 12 elements".
const Case kCases[] = {
    // ContactInput: defaulted tail in both shapes, null refused for the lists.
    {"contact name only", as<ContactInput>(), R"({"name":"a"})", ""},
    {"contact empty", as<ContactInput>(), R"({})", "missing field `name`"},
    {"contact all but name", as<ContactInput>(),
     R"({"economic_number":null,"phones":[],"bank_accounts":[],"tags":[],"phone_fax":"1"})", "missing field `name`"},
    {"contact type key skipped", as<ContactInput>(), R"({"name":"a","type":{"x":[1]}})", ""},
    {"contact null phones", as<ContactInput>(), R"({"name":"a","phones":null})",
     "invalid type: null, expected a sequence"},
    {"contact number among phones", as<ContactInput>(), R"({"name":"a","phones":["1",2]})",
     "invalid type: integer `2`, expected a string"},
    {"contact null phone_fax", as<ContactInput>(), R"({"name":"a","phone_fax":null})", ""},
    {"contact text bank account", as<ContactInput>(), R"({"name":"a","bank_accounts":["x"]})",
     "invalid type: string \"x\", expected struct BankAccount"},
    {"contact numeric card", as<ContactInput>(), R"({"name":"a","bank_accounts":[{"card_number":5}]})",
     "invalid type: integer `5`, expected a string"},
    {"contact six-element bank account", as<ContactInput>(),
     R"({"name":"a","bank_accounts":[[null,null,null,null,null,null]]})",
     "invalid length 6, expected fewer elements in array"},
    {"contact 8 elements", as<ContactInput>(), R"(["a",null,null,null,null,null,null,null])", ""},
    {"contact 7 elements", as<ContactInput>(), R"(["a",null,null,null,null,null,null])",
     "invalid length 7, expected struct ContactInput with 12 elements"},
    {"contact 13 elements", as<ContactInput>(), R"(["a",null,null,null,null,null,null,null,null,[],[],[],1])",
     "invalid length 13, expected fewer elements in array"},
    {"contact as text", as<ContactInput>(), R"("a")", "invalid type: string \"a\", expected struct ContactInput"},
    {"contact name null", as<ContactInput>(), R"({"name":null})", "invalid type: null, expected a string"},

    // ContactTagInput
    {"tags full", as<ContactTagInput>(), R"({"contact_id":1,"tag_ids":[3,1]})", ""},
    {"tags empty list", as<ContactTagInput>(), R"({"contact_id":1,"tag_ids":[]})", ""},
    {"tags without list", as<ContactTagInput>(), R"({"contact_id":1})", "missing field `tag_ids`"},
    {"tags empty", as<ContactTagInput>(), R"({})", "missing field `contact_id`"},
    {"tags text element", as<ContactTagInput>(), R"({"contact_id":1,"tag_ids":["2"]})",
     "invalid type: string \"2\", expected i64"},
    {"tags one element", as<ContactTagInput>(), R"([1])",
     "invalid length 1, expected struct ContactTagInput with 2 elements"},

    // ManualPaymentInput
    {"payment three keys", as<ManualPaymentInput>(),
     R"({"payment_date":"2024-01-01","payment_amount":1500,"payment_method":"cash"})", ""},
    {"payment fraction", as<ManualPaymentInput>(),
     R"({"payment_date":"d","payment_amount":1500.5,"payment_method":"cash"})",
     "invalid type: floating point `1500.5`, expected i64"},
    {"payment whole real", as<ManualPaymentInput>(),
     R"({"payment_date":"d","payment_amount":1500.0,"payment_method":"cash"})",
     "invalid type: floating point `1500.0`, expected i64"},
    {"payment amount text", as<ManualPaymentInput>(),
     R"({"payment_date":"d","payment_amount":"1500","payment_method":"cash"})",
     "invalid type: string \"1500\", expected i64"},
    {"payment amount too big", as<ManualPaymentInput>(),
     R"({"payment_date":"d","payment_amount":9223372036854775808,"payment_method":"cash"})",
     "invalid value: integer `9223372036854775808`, expected i64"},
    {"payment method null", as<ManualPaymentInput>(),
     R"({"payment_date":"d","payment_amount":1,"payment_method":null})", "invalid type: null, expected a string"},
    {"payment empty", as<ManualPaymentInput>(), R"({})", "missing field `payment_date`"},
    {"payment 10 elements", as<ManualPaymentInput>(), R"(["d",1,"cash",null,null,null,null,null,null,2])", ""},
    {"payment 9 elements", as<ManualPaymentInput>(), R"(["d",1,"cash",null,null,null,null,null,null])",
     "invalid length 9, expected struct ManualPaymentInput with 10 elements"},

    // ManualDebtInput
    {"debt full", as<ManualDebtInput>(),
     R"({"contact_id":1,"amount":-5,"issue_date":"d","due_date":null,"description":"x","extra":[]})", ""},
    {"debt nothing but extras", as<ManualDebtInput>(), R"({"x":1})", "missing field `contact_id`"},
    // An older sender's five elements still read: the expense a debt was recorded from is the last
    // element and may be left off.
    {"debt 5 elements", as<ManualDebtInput>(), R"([1,2,"d",null,null])", ""},
    {"debt 6 elements", as<ManualDebtInput>(), R"([1,2,"d",null,null,7])", ""},
    {"debt 4 elements", as<ManualDebtInput>(), R"([1,2,"d",null])",
     "invalid length 4, expected struct ManualDebtInput with 6 elements"},

    // CalendarReminderInput
    {"reminder two keys", as<CalendarReminderInput>(), R"({"event_date":"","title":""})", ""},
    {"reminder listed row sent back", as<CalendarReminderInput>(),
     R"({"id":4,"event_date":"d","title":"t","created_at":"x","updated_at":null,"is_completed":true})", ""},
    {"reminder completed as 1", as<CalendarReminderInput>(), R"({"event_date":"d","title":"t","is_completed":1})",
     "invalid type: integer `1`, expected a boolean"},
    {"reminder completed as text", as<CalendarReminderInput>(),
     R"({"event_date":"d","title":"t","is_completed":"true"})", "invalid type: string \"true\", expected a boolean"},
    {"reminder neither date nor title", as<CalendarReminderInput>(), R"({"color":"#fff"})",
     "missing field `event_date`"},
    {"reminder 6 elements", as<CalendarReminderInput>(), R"(["d","t",null,null,null,null])", ""},
    {"reminder 5 elements", as<CalendarReminderInput>(), R"(["d","t",null,null,null])",
     "invalid length 5, expected struct CalendarReminderInput with 6 elements"},
    {"reminder 7 elements", as<CalendarReminderInput>(), R"(["d","t",null,null,null,null,null])",
     "invalid length 7, expected fewer elements in array"},
    {"reminder null", as<CalendarReminderInput>(), R"(null)",
     "invalid type: null, expected struct CalendarReminderInput"},

    // Users and sign-in
    {"user full", as<UserInput>(), R"({"username":"u","full_name":null,"password":"p","role_ids":[2,2],"id":9})", ""},
    {"user role as real", as<UserInput>(), R"({"username":"u","password":"p","role_ids":[2.0]})",
     "invalid type: floating point `2.0`, expected i64"},
    {"user roles as number", as<UserInput>(), R"({"username":"u","password":"p","role_ids":2})",
     "invalid type: integer `2`, expected a sequence"},
    {"user empty", as<UserInput>(), R"({})", "missing field `username`"},
    {"user 3 elements", as<UserInput>(), R"(["u",null,"p"])",
     "invalid length 3, expected struct UserInput with 4 elements"},
    {"update user without password", as<UpdateUserInput>(),
     R"({"id":2,"username":"u","is_active":false,"role_ids":[]})", ""},
    {"update user without is_active", as<UpdateUserInput>(), R"({"id":2,"username":"u","role_ids":[2]})",
     "missing field `is_active`"},
    {"update user is_active null", as<UpdateUserInput>(), R"({"id":2,"username":"u","is_active":null,"role_ids":[2]})",
     "invalid type: null, expected a boolean"},
    {"update user empty", as<UpdateUserInput>(), R"({})", "missing field `id`"},
    {"update user 5 elements", as<UpdateUserInput>(), R"([2,"u",null,true,[2]])",
     "invalid length 5, expected struct UpdateUserInput with 6 elements"},
    {"role permissions empty list", as<RolePermissionInput>(), R"({"role_id":2,"permission_ids":[]})", ""},
    {"role permissions empty", as<RolePermissionInput>(), R"({})", "missing field `role_id`"},
    {"login", as<LoginInput>(), R"({"username":" admin ","password":""})", ""},
    {"login without password", as<LoginInput>(), R"({"username":"a"})", "missing field `password`"},
    {"login name as list", as<LoginInput>(), R"([["a"],"p"])", "invalid type: sequence, expected a string"},
    {"reset empty", as<ResetAdminWithRecoveryCodeInput>(), R"({})", "missing field `recovery_code`"},
    {"reset 2 elements", as<ResetAdminWithRecoveryCodeInput>(), R"(["abcd-efgh","pass"])", ""},
    {"reset 1 element", as<ResetAdminWithRecoveryCodeInput>(), R"(["abcd"])",
     "invalid length 1, expected struct ResetAdminWithRecoveryCodeInput with 2 elements"},

    // CRM and SMS
    {"interaction without reminder", as<CrmInteractionInput>(),
     R"({"contact_id":1,"interaction_type":"anything","title":null})", ""},
    {"interaction empty", as<CrmInteractionInput>(), R"({})", "missing field `contact_id`"},
    {"interaction 4 elements", as<CrmInteractionInput>(), R"([1,"note",null,null])", ""},
    {"interaction 3 elements", as<CrmInteractionInput>(), R"([1,"note",null])",
     "invalid length 3, expected struct CrmInteractionInput with 6 elements"},
    {"interaction 7 elements", as<CrmInteractionInput>(), R"([1,"note",null,null,null,null,null])",
     "invalid length 7, expected fewer elements in array"},
    {"task title only", as<CrmTaskInput>(), R"({"title":"t"})", ""},
    {"task listed row sent back", as<CrmTaskInput>(),
     R"({"id":3,"contact_name":"c","created_at":"x","title":"t","status":"done","contact_id":null})", ""},
    {"task empty", as<CrmTaskInput>(), R"({})", "missing field `title`"},
    {"task 4 elements", as<CrmTaskInput>(), R"([null,"t",null,null])",
     "invalid length 4, expected struct CrmTaskInput with 5 elements"},
    {"template empty", as<SmsTemplateInput>(), R"({})", "missing field `name`"},
    {"template without body", as<SmsTemplateInput>(), R"({"name":"n"})", "missing field `body`"},
    {"campaign without template", as<SmsCampaignInput>(), R"({"title":"t","message_text":"m","contact_ids":[]})", ""},
    {"campaign without contacts", as<SmsCampaignInput>(), R"({"title":"t","message_text":"m"})",
     "missing field `contact_ids`"},
    {"campaign empty", as<SmsCampaignInput>(), R"({})", "missing field `title`"},
    {"campaign contacts as number", as<SmsCampaignInput>(), R"({"title":"t","message_text":"m","contact_ids":5})",
     "invalid type: integer `5`, expected a sequence"},
    {"campaign contact as text", as<SmsCampaignInput>(), R"({"title":"t","message_text":"m","contact_ids":["5"]})",
     "invalid type: string \"5\", expected i64"},
    {"bulk without contacts", as<BulkSmsInput>(), R"({"phones":["0912"],"message":"m"})", ""},
    {"bulk contacts null", as<BulkSmsInput>(), R"({"phones":["0912"],"message":"m","contact_ids":null})", ""},
    {"bulk empty", as<BulkSmsInput>(), R"({})", "missing field `phones`"},
    {"bulk 2 elements", as<BulkSmsInput>(), R"([["0912"],"m"])",
     "invalid length 2, expected struct BulkSmsInput with 3 elements"},
    {"bulk 3 elements", as<BulkSmsInput>(), R"([["0912"],"m",null])", ""},
    {"bulk number as phone", as<BulkSmsInput>(), R"({"phones":[912],"message":"m"})",
     "invalid type: integer `912`, expected a string"},
};

// Full names come out as Table/InputRecordShapes.GiveTheExactOutcome/Bulk2Elements. Without
// case_name the last part would be the row's index, and inserting a row would rename all those
// after it.
INSTANTIATE_TEST_SUITE_P(Table, InputRecordShapes, ::testing::ValuesIn(kCases), case_name);

// What the commands receive: the values, the none of optional fields and the defaulted lists.

TEST(InputRecordValues, ContactDefaultsAndBankAccountShapes) {
  // Four spellings of a bank account in one list: an empty object, an empty array, a short array
  // and an object with an unknown nested key. Unlike the contact around it, a bank account has no
  // lower limit on its array length here.
  const auto c = read_value<ContactInput>(Json::parse(
      R"({"name":" n ","bank_accounts":[{},[],["b","h"],{"sheba_number":null,"card_number":"6037","other":{"a":1}}]})"));
  EXPECT_EQ(c.name, " n ");  // taken as sent; trimming is the command's
  EXPECT_FALSE(c.phone_fax);
  // A list that was not sent arrives as an empty list, not as none, so the reader of the record
  // can loop over it without a presence check.
  EXPECT_TRUE(c.phones.empty());
  EXPECT_TRUE(c.tags.empty());
  // ASSERT, not EXPECT: the lines below index up to element 3, and continuing with a shorter list
  // would read past its end.
  ASSERT_EQ(c.bank_accounts.size(), 4u);
  EXPECT_EQ(c.bank_accounts[0], BankAccount{});
  EXPECT_EQ(c.bank_accounts[1], BankAccount{});
  // A short array fills members from the front and leaves the rest none. The outer parentheses are
  // needed because the preprocessor would otherwise take the commas inside the braces as
  // separators between macro arguments.
  EXPECT_EQ(c.bank_accounts[2], (BankAccount{"b", "h", std::nullopt, std::nullopt, std::nullopt}));
  // A null `sheba_number` ends up the same as an absent one, and the unknown `other` key leaves no
  // trace in the result.
  EXPECT_EQ(c.bank_accounts[3], (BankAccount{std::nullopt, std::nullopt, "6037", std::nullopt, std::nullopt}));
}

TEST(InputRecordValues, ArrayShapeMatchesObjectShape) {
  // The array depends on position alone: the date is first, the description ninth and the account
  // tenth. Reordering the record's fields would change what existing arrays mean, and this test
  // would then fail.
  const auto a =
      read_value<ManualPaymentInput>(Json::parse(R"(["2024-03-01",250,"card","R1",null,null,null,null,"d",7])"));
  // The keys are deliberately out of field order, and `bank_name` and `cheque_date` are absent
  // where the array has to spell them as null.
  const auto o = read_value<ManualPaymentInput>(Json::parse(
      R"({"account_id":7,"description":"d","payment_method":"card","payment_amount":250,"reference_number":"R1","payment_date":"2024-03-01"})"));
  // Both results go through the same expectations, which shows that the two shapes agree and that
  // each holds the right values.
  for (const auto* p : {&a, &o}) {
    EXPECT_EQ(p->payment_date, "2024-03-01");
    EXPECT_EQ(p->payment_amount, 250);
    EXPECT_EQ(p->payment_method, "card");
    EXPECT_EQ(p->reference_number, "R1");
    // Reached by two routes: an explicit null in the array and a missing key in the object. Both
    // must give none.
    EXPECT_FALSE(p->bank_name);
    EXPECT_FALSE(p->cheque_date);
    EXPECT_EQ(p->description, "d");
    EXPECT_EQ(p->account_id, 7);
  }
}

TEST(InputRecordValues, OptionalFieldsGiveNoneNotEmpty) {
  // `password` is sent as empty text and `full_name` is not sent at all, so the two must come out
  // differently.
  const auto u = read_value<UpdateUserInput>(
      Json::parse(R"({"id":2,"username":"u","is_active":true,"role_ids":[3,3],"password":""})"));
  ASSERT_TRUE(u.password);  // empty text is not none
  // The text sits one level down, in the `value` member of the password's own type. The ASSERT
  // above stops the test before this dereference if the password is none.
  EXPECT_EQ(u.password->value, "");
  EXPECT_FALSE(u.full_name);
  // Repeated ids survive the read in the order sent; nothing at this stage removes duplicates.
  EXPECT_EQ(u.role_ids, (std::vector<int64_t>{3, 3}));

  // `event_type` is an explicit null while `is_completed` and `description` are absent; the
  // expectations treat both cases alike.
  const auto r = read_value<CalendarReminderInput>(Json::parse(R"({"event_date":"d","title":"t","event_type":null})"));
  EXPECT_FALSE(r.event_type);
  // None is distinct from false here: the check is for presence, so a stored false would fail it.
  EXPECT_FALSE(r.is_completed);
  EXPECT_FALSE(r.description);

  // Four elements is the shortest array the table above accepts for this record. Fields past the
  // end read as none, just like those sent as null.
  const auto i = read_value<CrmInteractionInput>(Json::parse(R"([1,"call","t",null])"));
  EXPECT_EQ(i.title, "t");
  EXPECT_FALSE(i.next_contact_date);
  EXPECT_FALSE(i.reminder_enabled);

  // An empty `phones` list is accepted as it stands, and the optional `contact_ids` is present
  // this time, the counterpart to the rows that omit it or send null.
  const auto b = read_value<BulkSmsInput>(Json::parse(R"({"phones":[],"message":"m","contact_ids":[4]})"));
  ASSERT_TRUE(b.contact_ids);
  EXPECT_EQ(*b.contact_ids, (std::vector<int64_t>{4}));
}

// Several faults: in the object shape the member with the lowest key is reported, whatever the
// order the keys were written in.
TEST(InputRecordValues, FirstFaultInKeyOrderIsReported) {
  // `amount` sorts before `issue_date`, so its text value is reported although the bad date was
  // written first. The required `contact_id` is missing as well, yet the fault in a member that is
  // present comes out ahead of it.
  EXPECT_EQ(outcome<ManualDebtInput>(Json::parse(R"({"issue_date":5,"amount":"x"})")),
            "invalid type: string \"x\", expected i64");
  // `password` sorts before `role_ids`. Its message says "integer" without the value 1, whereas an
  // ordinary text field would give "integer `1`".
  EXPECT_EQ(outcome<UserInput>(Json::parse(R"({"role_ids":["r"],"password":1})")),
            "invalid type: integer, expected a string");
}

// A secret sent as anything but a text is named by its kind, never by what was sent.
TEST(InputRecordValues, SecretsAreNeverQuoted) {
  // Covers the secrets of three records, in both the object and the array shape. The rows stay out
  // of kCases because each one also gets the search for leaked digits below.
  const Case cases[] = {
      {"login password as number", as<LoginInput>(), R"({"username":"a","password":987654})",
       "invalid type: integer, expected a string"},
      {"login password as real", as<LoginInput>(), R"({"username":"a","password":9876.54})",
       "invalid type: floating point, expected a string"},
      {"login password as flag", as<LoginInput>(), R"({"username":"a","password":true})",
       "invalid type: boolean, expected a string"},
      {"login password by position", as<LoginInput>(), R"(["a",987654])", "invalid type: integer, expected a string"},
      {"login password as list", as<LoginInput>(), R"({"username":"a","password":[987654]})",
       "invalid type: sequence, expected a string"},
      {"login password null", as<LoginInput>(), R"({"username":"a","password":null})",
       "invalid type: null, expected a string"},
      {"new user password", as<UserInput>(), R"({"username":"u","password":987654,"role_ids":[2]})",
       "invalid type: integer, expected a string"},
      {"updated password", as<UpdateUserInput>(),
       R"({"id":2,"username":"u","is_active":true,"role_ids":[2],"password":987654})",
       "invalid type: integer, expected a string"},
      {"recovery code", as<ResetAdminWithRecoveryCodeInput>(), R"({"recovery_code":987654,"new_password":"x"})",
       "invalid type: integer, expected a string"},
      {"reset password", as<ResetAdminWithRecoveryCodeInput>(), R"(["ABCD-EFGH-JKLM",987654])",
       "invalid type: integer, expected a string"},
  };
  for (const Case& c : cases) {
    const std::string text = c.read(Json::parse(c.json));
    EXPECT_EQ(text, c.expected) << c.label;
    // "9876" opens both 987654 and 9876.54, so even a partly quoted secret would be found. The
    // exact comparison already implies this for the present texts; the separate check keeps the
    // rule in force if an expected message is later edited to include the value.
    EXPECT_EQ(text.find("9876"), std::string::npos) << c.label;
  }
}

}  // namespace
}  // namespace varqesh
