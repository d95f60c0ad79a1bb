// The LAN channel's records: the payload's key rewriting, the sorted JSON form of results, and the
// single and wrapper forms with their failure texts (the parameter sets are read through the
// commands themselves: lan_dispatch_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "areas/auth/user_records.h"
#include "areas/payments/payment_records.h"
#include "dispatch/lan_params.h"

namespace varqesh {
namespace {

TEST(SnakeCaseKey, RewritesByTheCapitalRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"contactId", "contact_id"},
      {"contact_id", "contact_id"},
      {"ContactId", "contact_id"},  // the first character gets no underscore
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
  EXPECT_EQ(
      out.dump(),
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
      {R"({"id":9223372036854775808})",
       "Invalid param (id): invalid value: integer `9223372036854775808`, expected i64"},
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
  const auto whole =
      lan_record<ManualDebtInput>(Json::parse(R"({"contact_id":3,"amount":10,"issue_date":"d"})"), "debt");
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

}  // namespace
}  // namespace varqesh
