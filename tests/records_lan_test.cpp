// The LAN channel's records: the payload's key rewriting, the sorted JSON form of results, and the
// four parameter forms with their failure texts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "areas/calendar/calendar_records.h"
#include "areas/contacts/contact_inputs.h"
#include "areas/payments/payment_records.h"
#include "areas/tags/tag_records.h"
#include "records/lan_params.h"
#include "areas/auth/user_records.h"

namespace varqesh {
namespace {

TEST(SnakeCaseKey, RewritesByTheCapitalRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"contactId", "contact_id"},
      {"contact_id", "contact_id"},
      {"ContactId", "contact_id"},      // the first character gets no underscore
      {"hardDelete", "hard_delete"},
      {"fromEntityID", "from_entity_i_d"},
      {"a__B", "a___b"},
      {"x1Y", "x1_y"},
      {"", ""},
      {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9"},  // a leading non-ASCII capital keeps its case
      {"d\xC3\x89", "d_\xC3\x89"},                 // a later one gets the underscore, and keeps its case
      {"n\xD8\xA7\xD9\x85", "n\xD8\xA7\xD9\x85"},  // letters without case are copied
      {"a\xE2\x85\xA0", "a_\xE2\x85\xA0"},         // U+2160, an upper-case Roman numeral
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(snake_case_key(in), out) << in;
}

TEST(SnakeCaseKeys, RewritesEveryDepthAndKeepsValues) {
  const Json in = Json::parse(
      R"({"contactId":1,"payment":{"paymentDate":"aB","bankAccounts":[{"cardNumber":"X"},["keepMe"]]},"s":"camelCase"})");
  const Json out = snake_case_keys(in);
  EXPECT_EQ(out.dump(),
            R"({"contact_id":1,"payment":{"bank_accounts":[{"card_number":"X"},["keepMe"]],"payment_date":"aB"},"s":"camelCase"})");
}

TEST(SnakeCaseKeys, CollisionKeepsTheLaterKeyInByteOrder) {
  // "clientId" < "client_id" in byte order ('I' < '_'), so the snake_case member remains whichever
  // was written first; "aB" < "a_b" likewise.
  EXPECT_EQ(snake_case_keys(Json::parse(R"({"client_id":"snake","clientId":"camel"})")).dump(),
            R"({"client_id":"snake"})");
  EXPECT_EQ(snake_case_keys(Json::parse(R"({"clientId":"camel","client_id":"snake"})")).dump(),
            R"({"client_id":"snake"})");
  // "AB" and "aB" both give "a_b"; "aB" is the later one.
  EXPECT_EQ(snake_case_keys(Json::parse(R"({"aB":2,"AB":1})")).dump(), R"({"a_b":2})");
}

TEST(ToLanJson, SortsKeysAtEveryDepth) {
  Json v = Json::object();
  v["b"] = 1;
  v["a"] = Json::array({Json::object({{"z", 1}, {"y", nullptr}})});
  v["C"] = Json::object({{"m", true}, {"k", "x"}});
  EXPECT_EQ(to_lan_json(v).dump(), R"({"C":{"k":"x","m":true},"a":[{"y":null,"z":1}],"b":1})");
  EXPECT_EQ(to_lan_json(Json(5)).dump(), "5");
}

// The text a LAN command answers for its payload, or "" when the parameters read.
template <class F>
std::string lan_outcome(F&& read) {
  try {
    read();
    return "";
  } catch (const AppError& e) {
    return e.what();
  }
}

TEST(LanParamForms, SingleKey) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"id":7})", ""},
      {R"({})", "Invalid param (id): invalid type: null, expected i64"},
      {R"(null)", "Invalid param (id): invalid type: null, expected i64"},
      {R"([7])", "Invalid param (id): invalid type: null, expected i64"},
      {R"({"id":"5"})", "Invalid param (id): invalid type: string \"5\", expected i64"},
      {R"({"id":7.0})", "Invalid param (id): invalid type: floating point `7.0`, expected i64"},
      {R"({"id":9223372036854775808})", "Invalid param (id): invalid value: integer `9223372036854775808`, expected i64"},
  };
  for (const auto& [payload, expected] : cases) {
    EXPECT_EQ(lan_outcome([&] { lan_param<int64_t>(Json::parse(payload), "id"); }), expected) << payload;
  }
  EXPECT_EQ(lan_outcome([] { lan_param<std::string>(Json::parse(R"({"key":5})"), "key"); }),
            "Invalid param (key): invalid type: integer `5`, expected a string");
  EXPECT_EQ(lan_param<std::string>(Json::parse(R"({"key":"theme","id":1})"), "key"), "theme");
}

TEST(LanParamForms, WrapperKeyOrWholePayload) {
  const auto wrapped = lan_record<ManualDebtInput>(
      Json::parse(R"({"debt":{"contact_id":3,"amount":10,"issue_date":"d"},"contact_id":99})"), "debt");
  const auto whole = lan_record<ManualDebtInput>(Json::parse(R"({"contact_id":3,"amount":10,"issue_date":"d"})"), "debt");
  EXPECT_EQ(wrapped.contact_id, 3);
  EXPECT_EQ(whole.contact_id, 3);
  EXPECT_EQ(lan_outcome([] { lan_record<ManualDebtInput>(Json::parse(R"({"debt":null,"contact_id":3})"), "debt"); }),
            "Invalid parameters: invalid type: null, expected struct ManualDebtInput");
  EXPECT_EQ(lan_outcome([] { lan_record<UserInput>(Json::parse(R"({"other":1})"), "payload"); }),
            "Invalid parameters: missing field `username`");
  // camelCase inside the record, once the route has rewritten the keys.
  const auto user = lan_record<UserInput>(
      snake_case_keys(Json::parse(R"({"payload":{"username":"u","password":"p","roleIds":[2]}})")), "payload");
  EXPECT_EQ(user.role_ids, (std::vector<int64_t>{2}));
}

struct ParamsCase {
  const char* payload;
  const char* expected;
};

TEST(LanParamForms, ParameterRecords) {
  const ParamsCase tag_cases[] = {
      {R"({"id":5,"name":"x"})", ""},
      {R"({"id":5,"name":"x","extra":[1]})", ""},
      {R"([5,"x"])", ""},
      {R"({"id":5})", "Invalid parameters: missing field `name`"},
      {R"(["x",5])", "Invalid parameters: invalid type: string \"x\", expected i64"},
      {R"([7])", "Invalid parameters: invalid length 1, expected struct __Params with 2 elements"},
      {R"([])", "Invalid parameters: invalid length 0, expected struct __Params with 2 elements"},
      {R"([7,"x",1])", "Invalid parameters: invalid length 3, expected fewer elements in array"},
      {R"(null)", "Invalid parameters: invalid type: null, expected struct __Params"},
      {R"("x")", "Invalid parameters: invalid type: string \"x\", expected struct __Params"},
  };
  for (const auto& c : tag_cases) {
    EXPECT_EQ(lan_outcome([&] { lan_params<UpdateTagParams>(Json::parse(c.payload)); }), c.expected) << c.payload;
  }

  EXPECT_EQ(lan_outcome([] { lan_params<ReassignAttachmentsParams>(Json::parse(R"(["expense",-1])")); }),
            "Invalid parameters: invalid length 2, expected struct __Params with 3 elements");
  EXPECT_EQ(lan_outcome([] { lan_params<AddAttachmentParams>(Json::parse(R"(["expense",1,"/p"])")); }),
            "Invalid parameters: invalid length 3, expected struct __Params with 4 elements");
  EXPECT_EQ(lan_outcome([] { lan_params<AddAttachmentParams>(Json::parse(R"({"entity_id":1})")); }),
            "Invalid parameters: missing field `entity_type`");
  EXPECT_EQ(lan_outcome([] { lan_params<ToggleCalendarReminderParams>(Json::parse(R"({"id":1,"is_completed":1})")); }),
            "Invalid parameters: invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(lan_outcome([] { lan_params<ToggleCalendarReminderParams>(Json::parse(R"({"id":1})")); }),
            "Invalid parameters: missing field `is_completed`");
  EXPECT_EQ(lan_outcome([] { lan_params<SetSettingParams>(Json::parse(R"({"key":"k","value":1})")); }),
            "Invalid parameters: invalid type: integer `1`, expected a string");
  EXPECT_EQ(lan_outcome([] { lan_params<DateRangeParams>(Json::parse(R"({"start_date":"a"})")); }),
            "Invalid parameters: missing field `end_date`");
  EXPECT_EQ(lan_outcome([] { lan_params<DateRangeParams>(Json::parse(R"({})")); }),
            "Invalid parameters: missing field `start_date`");
  // A fault inside a nested record is met first when its key sorts first ("contact" < "id").
  EXPECT_EQ(lan_outcome([] { lan_params<UpdateContactParams>(Json::parse(R"({"id":"x","contact":{}})")); }),
            "Invalid parameters: missing field `name`");
  EXPECT_EQ(lan_outcome([] { lan_params<UpdateContactParams>(Json::parse(R"({"contact":{"name":"n"}})")); }),
            "Invalid parameters: missing field `id`");
  EXPECT_EQ(lan_outcome([] { lan_params<ApplyContactPaymentOutParams>(Json::parse(R"({"id":1,"payment":{}})")); }),
            "Invalid parameters: missing field `payment_date`");

  const auto cancel = lan_params<CancelContactManualPaymentParams>(Json::parse(R"({"payment_id":4,"hard_delete":null})"));
  EXPECT_EQ(cancel.payment_id, 4);
  EXPECT_FALSE(cancel.hard_delete);
  const auto beat = lan_params<ConnectionHeartbeatParams>(
      snake_case_keys(Json::parse(R"({"clientId":"c-1","deviceName":"PC"})")));
  EXPECT_EQ(beat.client_id, "c-1");
  EXPECT_EQ(beat.device_name, "PC");
  const auto pay = lan_params<ApplyContactPaymentOutParams>(
      Json::parse(R"([3,["d",100,"cash",null,null,null,null,null,null,null]])"));
  EXPECT_EQ(pay.id, 3);
  EXPECT_EQ(pay.record.payment_amount, 100);
}

TEST(LanParamForms, CommandTableHoldsEachServedCommandOnce) {
  std::map<LanParamForm, int> counts;
  std::map<std::string_view, int> seen;
  for (const LanCommandForm& f : lan_command_forms()) {
    ++counts[f.form];
    ++seen[f.command];
    EXPECT_EQ(f.key.empty(), f.form == LanParamForm::None || f.form == LanParamForm::Params) << f.command;
  }
  for (const auto& [name, n] : seen) EXPECT_EQ(n, 1) << name;
  EXPECT_EQ(counts[LanParamForm::None], 27);  // the book's sample data and clearing stay local
  EXPECT_EQ(counts[LanParamForm::Single], 24);  // open_attachment is not served
  EXPECT_EQ(counts[LanParamForm::Wrapper], 17);
  EXPECT_EQ(counts[LanParamForm::Params], 19);
  EXPECT_EQ(find_lan_command_form("open_attachment"), nullptr);
  EXPECT_EQ(find_lan_command_form("login"), nullptr);
  EXPECT_EQ(find_lan_command_form("clear_all_data"), nullptr);
  ASSERT_NE(find_lan_command_form("delete_user"), nullptr);
  EXPECT_EQ(find_lan_command_form("delete_user")->key, "user_id");
}

}  // namespace
}  // namespace varqesh
