// Sending SMS over a real book against a fake gateway: the phone normalisation, the direct send with
// its log rows and summary, and campaigns in chunks of 50 with a status per recipient, ending
// completed, partial or failed (a silent gateway included), built in one transaction, and never
// holding the book while a request is out.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "areas/sms/sms.h"
#include "support/scripted_services.h"
#include "support/sms_book.h"
#include "support/texts.h"

using namespace varqesh;
using varqesh::testing::FakeGateway;
using varqesh::testing::GatewayAnswer;
using varqesh::testing::GatewayRequest;
using varqesh::testing::SmsBookTest;
using varqesh::testing::without_zwnj;

namespace {

// The message is pasted into the JSON text without escaping, so it must hold no double quote or
// backslash, or the body stops being valid JSON.
GatewayAnswer refusal(int status, const std::string& message) {
  GatewayAnswer a;
  a.status = status;
  a.body = R"({"message":")" + message + R"("})";
  return a;
}

// The "mobiles" of each request, in order.
std::vector<std::vector<std::string>> mobiles_of(const FakeGateway& fake) {
  // The outer index is the position of the request, so element 2 holds the numbers of the third
  // chunk. A body that is not JSON, or whose "mobiles" is not a list of texts, throws here and
  // fails the test.
  std::vector<std::vector<std::string>> out;
  for (const GatewayRequest& r : fake.requests()) out.push_back(Json::parse(r.body)["mobiles"]);
  return out;
}

// The tests drive the real commands by name through run and failure of the base fixture, then
// compare three views of one send: what the fake gateway received, what the commands answer, and
// what the tables hold.
class SmsSendingTest : public SmsBookTest {
 protected:
  Json send(const Json& input) { return run("send_bulk_sms", {{"input", input}}); }
  // Each log row as "contact|phone|message|status|campaign|response", oldest first.
  std::vector<std::string> log_rows() {
    std::vector<std::string> out;
    // In SQL, joining with || gives NULL as soon as one part is NULL, so the nullable columns are
    // turned into '-' first. Phone, message and status are joined as they stand. Ordering by id
    // gives the order of insertion, which lets the tests compare rows by position.
    Statement stmt(conn(),
                   "SELECT COALESCE(contact_id, '-') || '|' || phone || '|' || message || '|' || status || '|' || "
                   "COALESCE(campaign_id, '-') || '|' || COALESCE(response, '-') FROM sms_log ORDER BY id");
    while (stmt.step()) out.push_back(stmt.row().text(0));
    return out;
  }
  // The tests read the final status right after this call, so they rely on the command answering
  // once the sending has ended, not merely once the campaign is stored.
  int64_t campaign(const Json& input) { return run("create_sms_campaign", {{"campaign", input}}).get<int64_t>(); }
  // Looks the campaign up in the listing command rather than the table, so the listed fields are
  // tested along the way. An id that is not listed gives a null value.
  Json campaign_row(int64_t id) {
    for (const Json& c : run("get_sms_campaigns")) {
      if (c["id"] == id) return c;
    }
    return nullptr;
  }
  // `n` contacts with distinct mobiles 09120000001.., in id order.
  std::vector<int64_t> contacts(int n) {
    // With i = 7 the phone is 09120000007, which is sent as 989120000007. The numbers restart at 1
    // on each call, so a second call in one test would repeat them. Ids come back in creation
    // order, which several tests use as the recipients' order.
    std::vector<int64_t> ids;
    for (int i = 1; i <= n; ++i) {
      char phone[16];
      std::snprintf(phone, sizeof phone, "0912%07d", i);
      ids.push_back(add_contact("c" + std::to_string(i), std::string(phone)));
    }
    return ids;
  }
};

}  // namespace

TEST(SmsPhones, NumbersAreNormalisedToTheirDigitsWithTheCountryCode) {
  // The cases agree on one rule: non-digits and leading zeros are dropped, and 98 is put in front
  // unless the rest already begins with it. So "9" gives 989, while "980" stays 980 because it
  // begins with 98. Nothing is refused: a text without usable digits ends as the bare code 98.
  const struct {
    const char* typed;
    const char* sent;
  } cases[] = {
      {"09121234567", "989121234567"},
      {"9121234567", "989121234567"},
      {"+98 912 123 4567", "989121234567"},
      {"00989121234567", "989121234567"},
      {"(0912) 123-4567", "989121234567"},
      {"989121234567", "989121234567"},
      {"0", "98"},
      {"", "98"},
      {"9", "989"},
      {"8", "988"},
      {"98", "98"},
      {"0098", "98"},
      {"980", "980"},
      {"۰۹۱۲۱۲۳۴۵۶۷", "98"},  // Persian digits are not converted
      {"٠٩١٢", "98"},         // nor Arabic-Indic ones
      {"tel: 0912", "98912"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_phone_number(c.typed), c.sent) << "'" << c.typed << "'";
  // The Persian three is dropped like a letter, which leaves 1, 2 and 4.
  EXPECT_EQ(digits_only("a1-2 ۳b4"), "124");
  // The list keeps its length, its order, its duplicates and its empty entries. A direct send
  // pairs phones with contact ids by position, so dropping an entry here would shift the later
  // pairs.
  EXPECT_EQ(normalize_phone_list({"0912", "", "0912"}), (std::vector<std::string>{"98912", "98", "98912"}));
}

TEST_F(SmsSendingTest, MissingCredentialsRefuseASendBeforeAnythingGoesOut) {
  FakeGateway fake;
  use_gateway(fake);
  const Json input = {{"phones", {"0912"}}, {"message", "m"}};
  EXPECT_EQ(without_zwnj(failure("send_bulk_sms", {{"input", input}})), without_zwnj(kMissingCredentialsText));
  // The key alone is not enough: with the line number still missing the same text comes back.
  run("set_sms_setting", {{"key", "api_key"}, {"value", "k"}});
  EXPECT_EQ(without_zwnj(failure("send_bulk_sms", {{"input", input}})), without_zwnj(kMissingCredentialsText));
  // This test adds no contact, yet the answer is about the credentials and not about the unknown
  // contact, so the credentials are checked first.
  EXPECT_EQ(without_zwnj(failure("create_sms_campaign",
                                 {{"campaign", {{"title", "t"}, {"message_text", "m"}, {"contact_ids", {1}}}}})),
            without_zwnj(kMissingCredentialsText));
  // A line of blanks counts as given.
  run("set_sms_setting", {{"key", "line_number"}, {"value", " "}});
  send(input);
  // A count of one also proves that the three refused attempts above reached no gateway.
  EXPECT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(Json::parse(fake.requests()[0].body)["lineNumber"], " ");
}

TEST_F(SmsSendingTest, AKeyOfBlanksIsRefusedAsNoKeyBeforeAnythingGoesOut) {
  FakeGateway fake;
  use_gateway(fake);
  // The key is made of a space, a tab and a no-break space, so the check has to count U+00A0 as a
  // blank too. This differs from the line number, where a single space is accepted as given.
  save_credentials(" \t\u00a0 ");
  const int64_t contact = add_contact("c", "0912");
  EXPECT_EQ(without_zwnj(failure("send_bulk_sms", {{"input", {{"phones", {"0912"}}, {"message", "m"}}}})),
            without_zwnj(kMissingCredentialsText));
  EXPECT_EQ(without_zwnj(failure("create_sms_campaign",
                                 {{"campaign", {{"title", "t"}, {"message_text", "m"}, {"contact_ids", {contact}}}}})),
            without_zwnj(kMissingCredentialsText));
  // The connection test has its own text for a missing key, unlike the two sending commands, which
  // share one.
  EXPECT_EQ(failure("test_sms_connection"), kApiKeyNotSetText);
  EXPECT_TRUE(fake.requests().empty());
  // The refusal comes before the campaign row is written, so no campaign is left that could not be
  // sent.
  EXPECT_EQ(value("SELECT COUNT(*) FROM sms_campaigns"), "0");
}

TEST_F(SmsSendingTest, AnAcceptedSendLogsEveryNumberWithItsContactByPosition) {
  FakeGateway fake([](const GatewayRequest&, size_t) {
    GatewayAnswer a;
    a.status = 201;
    a.body = R"({"status":1,"data":{"ids":[5,6,7]},"message":"OK"})";
    return a;
  });
  use_gateway(fake);
  save_credentials();
  const int64_t seven = add_contact("هفت", "0912");
  // One contact id for three phones: position 0 gets the contact and the other two get none. The
  // second phone normalises to the same number as the first, yet its row still has no contact,
  // because the match goes by position and not by number.
  const Json result = send({{"phones", {"0912 111 2222", "9121112222", "+98 935"}},
                            {"message", "  سلام {name}  "},
                            {"contact_ids", {seven}}});
  // The "response" field is a text, not an object. It holds the gateway's reply parsed and written
  // again, so its keys come out in alphabetical order (data, message, status) though the gateway
  // sent status first.
  EXPECT_EQ(result, Json::parse(R"({"success":true,"sent_count":3,"failed_count":0,)"
                                R"("message":"پیامک با موفقیت ارسال شد",)"
                                R"("response":"{\"data\":{\"ids\":[5,6,7]},\"message\":\"OK\",\"status\":1}"})"));
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].header("X-API-KEY"), "key-1");
  // The body is compared as text, which pins the order of the keys and the explicit null for
  // sendDateTime. The duplicate number is sent twice, the blanks around the message are kept, and
  // {name} goes out unfilled, since markers are filled for campaigns and not for a direct send.
  EXPECT_EQ(fake.requests()[0].body,
            R"({"lineNumber":"3000505","messageText":"  سلام {name}  ","mobiles":["989121112222","989121112222",)"
            R"("98935"],"sendDateTime":null})");
  const std::string s = std::to_string(seven);
  // The log stores the trimmed message although the gateway got the blanks. An accepted row has no
  // response, and a direct send has no campaign, hence the two dashes at the end.
  EXPECT_EQ(log_rows(),
            (std::vector<std::string>{s + "|989121112222|سلام {name}|sent|-|-", "-|989121112222|سلام {name}|sent|-|-",
                                      "-|98935|سلام {name}|sent|-|-"}));
}

TEST_F(SmsSendingTest, ARefusedSendIsANormalAnswerWithFailedRows) {
  FakeGateway fake([](const GatewayRequest&, size_t) { return refusal(500, "اعتبار کافی نیست"); });
  use_gateway(fake);
  save_credentials();
  // More contact ids than phones: the extra ones are passed over.
  const Json result = send({{"phones", {"0912", "0935"}}, {"message", "m"}, {"contact_ids", {999, 998, 997}}});
  // The command succeeds even though the gateway refused: the refusal is carried in the result,
  // and both numbers count as failed. The count covers the numbers handed over, not the log rows
  // that could be stored.
  EXPECT_EQ(result, Json::parse(R"({"success":false,"sent_count":0,"failed_count":2,)"
                                R"("message":"خطا در ارسال پیامک (500): اعتبار کافی نیست","response":null})"));
  // Contact 999 names no contact: its row is refused by the foreign key and left out; 998 likewise.
  EXPECT_TRUE(log_rows().empty());
  // Without contact ids the same refusal leaves its rows, and the response column holds the error
  // text that the page was shown.
  send({{"phones", {"0912", "0935"}}, {"message", "m"}});
  EXPECT_EQ(log_rows(), (std::vector<std::string>{"-|98912|m|failed|-|خطا در ارسال پیامک (500): اعتبار کافی نیست",
                                                  "-|98935|m|failed|-|خطا در ارسال پیامک (500): اعتبار کافی نیست"}));
}

TEST_F(SmsSendingTest, AReplyThatIsNotJsonAndAnEmptyListStillSucceed) {
  FakeGateway fake([](const GatewayRequest&, size_t) {
    GatewayAnswer a;
    a.body = "<html>OK</html>";
    a.content_type = "text/html";
    return a;
  });
  use_gateway(fake);
  save_credentials();
  // The reply cannot be read as JSON, so the result carries the text "null". That is a four-letter
  // string, unlike the real null which a refused send gives.
  EXPECT_EQ(send({{"phones", {"0912"}}, {"message", ""}})["response"], "null");
  // An empty list is not refused early: a request with no numbers still goes out and counts as a
  // success with nothing sent.
  const Json empty = send({{"phones", Json::array()}, {"message", "m"}});
  EXPECT_EQ(empty["success"], true);
  EXPECT_EQ(empty["sent_count"], 0);
  EXPECT_EQ(fake.requests().size(), 2u);
  EXPECT_EQ(Json::parse(fake.requests()[1].body)["mobiles"], Json::array());
  // The one row belongs to the first send; the empty one had no number to log.
  EXPECT_EQ(log_rows().size(), 1u);
}

TEST_F(SmsSendingTest, ASilentGatewayEndsTheSendWithTheTimeOutText) {
  FakeGateway fake([](const GatewayRequest&, size_t) {
    GatewayAnswer a;
    a.silent = true;
    return a;
  });
  // The short time-out keeps the test from waiting long, since this gateway gives no answer at
  // all.
  use_gateway(fake, 300);
  save_credentials();
  const Json result = send({{"phones", {"0912"}}, {"message", "m"}});
  // One text serves both places: the message of the result and the response column of the log row.
  const std::string expected =
      std::string("خطا در اتصال به سرویس ") + kSmsGatewayDisplayName + ": " + kGatewayTimeoutText;
  EXPECT_EQ(result["success"], false);
  EXPECT_EQ(result["message"], expected);
  EXPECT_EQ(log_rows(), (std::vector<std::string>{"-|98912|m|failed|-|" + expected}));
}

// ---- Campaigns ----

TEST_F(SmsSendingTest, ACampaignOf120IsSentIn50s50sAnd20sInOrderAndCompletes) {
  FakeGateway fake;
  use_gateway(fake);
  save_credentials();
  const std::vector<int64_t> ids = contacts(120);
  ScriptedServices services;
  // The services are set just around the campaign, so the events collected are those of this one
  // command.
  app_.set_services(&services);
  const int64_t id = campaign({{"title", "  نوروز  "}, {"message_text", " عید مبارک "}, {"contact_ids", ids}});
  // The application holds a plain pointer to a local object here and outlives it, so the pointer
  // is cleared before the test ends.
  app_.set_services(nullptr);
  // The page is told how far the sending is: before the first chunk and after each.
  std::vector<std::string> progress;
  // Events with other names are passed over, so further events from the same command would not
  // break the comparison.
  for (const auto& [event, payload] : services.events()) {
    if (event == kSmsCampaignProgressEvent.name) progress.push_back(payload);
  }
  // Three chunks give four reports: 0, 50, 100 and 120 of 120. Payloads are compared as text, so
  // the order of the keys matters.
  const auto told = [&](int done) { return Json{{"campaignId", id}, {"done", done}, {"total", 120}}.dump(); };
  EXPECT_EQ(progress, (std::vector<std::string>{told(0), told(50), told(100), told(120)}));
  const auto chunks = mobiles_of(fake);
  // The sizes follow from 120 = 50 + 50 + 20. An ASSERT is used because the next lines index into
  // the list.
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].size(), 50u);
  EXPECT_EQ(chunks[1].size(), 50u);
  EXPECT_EQ(chunks[2].size(), 20u);
  std::vector<std::string> sent;
  for (const auto& chunk : chunks) sent.insert(sent.end(), chunk.begin(), chunk.end());
  // The recipients' order is the order of their rows.
  std::vector<std::string> recipient_order;
  for (const Json& r : run("get_sms_campaign_recipients", {{"campaignId", id}})) recipient_order.push_back(r["phone"]);
  EXPECT_EQ(sent, recipient_order);
  // 120 sent numbers and 120 distinct ones mean that no recipient was sent to twice or skipped.
  EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), 120u);
  // The gateway gets the text with its blanks, while the campaign row and the log below keep it
  // trimmed.
  for (const GatewayRequest& r : fake.requests()) EXPECT_EQ(Json::parse(r.body)["messageText"], " عید مبارک ");

  const Json row = campaign_row(id);
  EXPECT_EQ(row["title"], "نوروز");
  EXPECT_EQ(row["message_text"], "عید مبارک");
  EXPECT_EQ(row["status"], "completed");
  EXPECT_EQ(row["recipient_count"], 120);
  EXPECT_EQ(row["sent_count"], 120);
  EXPECT_EQ(row["failed_count"], 0);
  EXPECT_TRUE(row["scheduled_at"].is_null());
  EXPECT_TRUE(row["template_id"].is_null());
  // Each of the 120 log rows must name its contact as well as the campaign, so the contact has to
  // survive from the recipient row to the log.
  EXPECT_EQ(value("SELECT COUNT(*) FROM sms_log WHERE campaign_id = " + std::to_string(id) +
                  " AND status = 'sent' AND message = 'عید مبارک' AND contact_id IS NOT NULL"),
            "120");
}

TEST_F(SmsSendingTest, AFailureInTheMiddleEndsPartialWithAStatusPerRecipient) {
  // The first two chunks are accepted, the third refused.
  FakeGateway fake([](const GatewayRequest&, size_t index) {
    // The index counts from 0, so requests 0 and 1 are accepted and request 2, with the last 20
    // recipients, is refused.
    return index < 2 ? GatewayAnswer{} : refusal(503, "سامانه در دسترس نیست");
  });
  use_gateway(fake);
  save_credentials();
  const int64_t id = campaign({{"title", "t"}, {"message_text", "m"}, {"contact_ids", contacts(120)}});
  const Json row = campaign_row(id);
  EXPECT_EQ(row["status"], "partial");
  EXPECT_EQ(row["sent_count"], 100);
  EXPECT_EQ(row["failed_count"], 20);

  const Json failed = run("get_sms_campaign_recipients", {{"campaignId", id}, {"status", "failed"}});
  ASSERT_EQ(failed.size(), 20u);
  // The 20 failed recipients must be the numbers of the third request, so one refusal marks its
  // own chunk and leaves the 100 accepted recipients alone.
  const std::vector<std::string> third = mobiles_of(fake)[2];
  const std::set<std::string> third_chunk(third.begin(), third.end());
  for (const Json& r : failed) {
    EXPECT_EQ(r["error_message"], "خطا در ارسال پیامک (503): سامانه در دسترس نیست");
    EXPECT_TRUE(r["sent_at"].is_null());
    EXPECT_EQ(third_chunk.count(r["phone"].get<std::string>()), 1u);
  }
  // All rows: failed first, then sent, each by id; each accepted chunk shares one sent_at.
  const Json all = run("get_sms_campaign_recipients", {{"campaignId", id}, {"status", nullptr}});
  ASSERT_EQ(all.size(), 120u);
  EXPECT_EQ(all[0]["status"], "failed");
  EXPECT_EQ(all[20]["status"], "sent");
  // Row 20 is the first one after the 20 failures. It belongs to the first contact, so ids within
  // a status still follow the order in which the contacts were given.
  EXPECT_EQ(all[20]["contact_name"], "c1");
  EXPECT_LT(all[20]["id"].get<int64_t>(), all[21]["id"].get<int64_t>());
  std::set<std::string> first_chunk_times;
  // Rows 20 to 69 are the 50 recipients of the first chunk. One distinct time among them shows
  // that the time is taken once for the chunk.
  for (int i = 20; i < 70; ++i) first_chunk_times.insert(all[i]["sent_at"].get<std::string>());
  EXPECT_EQ(first_chunk_times.size(), 1u);
  EXPECT_EQ(first_chunk_times.begin()->size(), 19u);  // "%Y-%m-%d %H:%M:%S"
  // An empty status means no filter, the same as null or a missing one.
  EXPECT_EQ(run("get_sms_campaign_recipients", {{"campaignId", id}, {"status", ""}}).size(), 120u);
  EXPECT_EQ(value("SELECT COUNT(*) FROM sms_log WHERE campaign_id = " + std::to_string(id) +
                  " AND status = 'failed' AND response LIKE '%503%'"),
            "20");
}

TEST_F(SmsSendingTest, EveryChunkRefusedOrSilentEndsFailed) {
  FakeGateway refusing([](const GatewayRequest&, size_t) { return refusal(401, "no"); });
  use_gateway(refusing);
  save_credentials();
  const int64_t refused = campaign({{"title", "t"}, {"message_text", "m"}, {"contact_ids", contacts(60)}});
  // 60 recipients make chunks of 50 and 10. Two requests show that a refusal of the first chunk
  // does not stop the second.
  EXPECT_EQ(refusing.requests().size(), 2u);
  EXPECT_EQ(campaign_row(refused)["status"], "failed");
  EXPECT_EQ(campaign_row(refused)["sent_count"], 0);
  EXPECT_EQ(campaign_row(refused)["failed_count"], 60);

  FakeGateway silent([](const GatewayRequest&, size_t) {
    GatewayAnswer a;
    a.silent = true;
    return a;
  });
  use_gateway(silent, 300);
  // Ids 1 and 2 are the first two of the 60 contacts added above, so this campaign relies on the
  // ids starting at 1 in a new book.
  const int64_t timed_out = campaign({{"title", "t"}, {"message_text", "m"}, {"contact_ids", {1, 2}}});
  EXPECT_EQ(campaign_row(timed_out)["status"], "failed");
  const Json recipients = run("get_sms_campaign_recipients", {{"campaignId", timed_out}});
  ASSERT_EQ(recipients.size(), 2u);
  // The time-out text lands on the recipient just as a refusal's text does, so the page can show
  // why a number failed.
  EXPECT_EQ(recipients[0]["error_message"],
            std::string("خطا در اتصال به سرویس ") + kSmsGatewayDisplayName + ": " + kGatewayTimeoutText);
}

TEST_F(SmsSendingTest, ACampaignFillsEachRecipientsNamePhoneAndDebtAndLogsWhatEachGot) {
  FakeGateway fake;
  use_gateway(fake);
  save_credentials();
  // The blanks around the phone are dropped when {phone} is filled, but the inner ones stay: the
  // text shows 0912 111 2222 while the request goes to 989121112222.
  const int64_t ali = add_contact("علی", " 0912 111 2222 ");
  // Sara has no first number, so the second one serves both as the destination and as the value of
  // {phone}.
  const int64_t sara = add_contact("سارا", std::nullopt, "09350000000");
  const int64_t reza = add_contact("رضا", "09190000000");
  // Sara owes a sale of 1,250,000; Reza is owed (his balance is below zero), so he owes nothing.
  conn().execute(
      "INSERT INTO documents (contact_id, date, invoice_number, type, document_type, invoice_kind, payable_amount, "
      "paid_amount, remaining_amount, payment_status, payment_type) VALUES "
      "(?1, '2024-03-01', 'S-1', 'sale', 'sale', 'invoice', 1250000, 0, 1250000, 'unpaid', 'credit')",
      {sara});
  conn().execute(
      "INSERT INTO contact_manual_payments (contact_id, payment_type, amount, remaining_amount, payment_date, "
      "payment_method, status, is_auto_credit) VALUES (?1, 'receive_from_customer', 500, 500, '2024-01-05', 'cash', "
      "'active', 0)",
      {reza});
  // The label is read from the settings and put after the amount, which is why the expected texts
  // end their debts with it.
  conn().execute("UPDATE settings SET value = 'ریال' WHERE key = 'currency_label'");

  const int64_t id = campaign({{"title", "t"},
                               {"message_text", " سلام {name} ({phone})، بدهی شما {debt} است. {other} "},
                               {"contact_ids", {ali, sara, reza}}});
  // One text per recipient, so one request each, in the recipients' order.
  std::map<std::string, std::string> sent;
  // The map is keyed by number, so the comparison below does not depend on the order of the
  // requests. A second request to the same number would overwrite the first.
  for (const GatewayRequest& r : fake.requests()) {
    const Json body = Json::parse(r.body);
    ASSERT_EQ(body["mobiles"].size(), 1u);
    sent[body["mobiles"][0]] = body["messageText"];
  }
  // Amounts appear in Persian digits grouped by thousands. A debt of nothing and a balance in the
  // contact's favour both read as zero. The unknown marker {other} and the outer blanks go out
  // unchanged.
  EXPECT_EQ(sent, (std::map<std::string, std::string>{
                      {"989121112222", " سلام علی (0912 111 2222)، بدهی شما ۰ ریال است. {other} "},
                      {"989350000000", " سلام سارا (09350000000)، بدهی شما ۱,۲۵۰,۰۰۰ ریال است. {other} "},
                      {"989190000000", " سلام رضا (09190000000)، بدهی شما ۰ ریال است. {other} "}}));
  EXPECT_EQ(campaign_row(id)["status"], "completed");
  // The campaign keeps the unfilled text, so the markers can still be read there; the filled texts
  // live in the log.
  EXPECT_EQ(campaign_row(id)["message_text"], "سلام {name} ({phone})، بدهی شما {debt} است. {other}");
  const std::string c = std::to_string(id);
  // The inner SELECT puts the rows in contact order before they are joined. The log holds the
  // filled text of each recipient, trimmed at both ends.
  EXPECT_EQ(value("SELECT group_concat(message, '/') FROM (SELECT message FROM sms_log WHERE campaign_id = " + c +
                  " ORDER BY contact_id)"),
            "سلام علی (0912 111 2222)، بدهی شما ۰ ریال است. {other}/"
            "سلام سارا (09350000000)، بدهی شما ۱,۲۵۰,۰۰۰ ریال است. {other}/"
            "سلام رضا (09190000000)، بدهی شما ۰ ریال است. {other}");
}

TEST_F(SmsSendingTest, ANameHoldingAMarkerIsNotFilledAgain) {
  // The name is itself "{phone}". Both {name} markers become that text and stay so, while the real
  // {phone} becomes 0912. Filling one marker after another over the whole text would have given
  // 0912 three times.
  EXPECT_EQ(fill_sms_markers("{name}{name}-{phone}", {"{phone}", "0912", ""}), "{phone}{phone}-0912");
  // A marker without its closing brace is plain text and is left as it stands.
  EXPECT_EQ(fill_sms_markers("{name", {"x", "", ""}), "{name");
  EXPECT_EQ(fill_sms_markers("", {"x", "", ""}), "");
}

TEST_F(SmsSendingTest, RecipientsWithOneFilledTextShareTheirChunks) {
  FakeGateway fake;
  use_gateway(fake);
  save_credentials();
  std::vector<int64_t> ids;
  // The two names alternate, 30 contacts each, so neighbours in the list have different texts.
  // Sending runs of equal texts would need 60 requests.
  for (int i = 0; i < 60; ++i)
    ids.push_back(add_contact(i % 2 ? "زهرا" : "مریم", "0912000" + std::to_string(1000 + i)));
  campaign({{"title", "t"}, {"message_text", "سلام {name}"}, {"contact_ids", ids}});
  std::vector<std::pair<std::string, size_t>> requests;
  for (const GatewayRequest& r : fake.requests()) {
    const Json body = Json::parse(r.body);
    requests.emplace_back(body["messageText"], body["mobiles"].size());
  }
  // Recipients are grouped by their filled text, and the groups come in the order of their first
  // recipient. The two groups are not mixed to fill up a chunk of 50, because a request carries
  // one text.
  EXPECT_EQ(requests, (std::vector<std::pair<std::string, size_t>>{{"سلام مریم", 30}, {"سلام زهرا", 30}}));
}

TEST_F(SmsSendingTest, TheBookIsFreeWhileAChunkIsOut) {
  // The gateway asks the book for the campaigns before it answers: had the sender kept the lock,
  // this would wait until the request timed out and the chunk would fail.
  std::atomic<int> seen_sending{0};
  FakeGateway fake([&](const GatewayRequest&, size_t) {
    const Reply r = run_command_blocking(app_, "get_sms_campaigns", Json::object());
    // The sent count is still 0 during the second chunk, though 50 were accepted by then, so the
    // totals are written when the campaign ends and not after each chunk.
    if (r.ok && r.value.size() == 1 && r.value[0]["status"] == "sending" && r.value[0]["sent_count"] == 0)
      ++seen_sending;
    return GatewayAnswer{};
  });
  use_gateway(fake, 5000);
  save_credentials();
  // 51 is one more than a chunk, the smallest number that makes the sender release the book twice.
  const int64_t id = campaign({{"title", "t"}, {"message_text", "m"}, {"contact_ids", contacts(51)}});
  EXPECT_EQ(seen_sending.load(), 2);
  EXPECT_EQ(campaign_row(id)["status"], "completed");
}

TEST_F(SmsSendingTest, ContactsWithoutAPhoneAreLeftOutAndNoneLeftRefusesTheCampaign) {
  FakeGateway fake;
  use_gateway(fake);
  save_credentials();
  // The first number wins when both are filled, so 0935 is not used here. The next two contacts
  // show that blanks and an empty text both fall back to the second number.
  const int64_t fax = add_contact("fax", "  0912 111  ", "0935");
  const int64_t fallback = add_contact("fallback", "   ", "0936");
  const int64_t empty_fax = add_contact("empty fax", "", "0937");
  const int64_t none = add_contact("none", std::nullopt, std::nullopt);
  const int64_t blank = add_contact("blank", " ", "  ");
  // The text is not blank, so it counts as a phone although it has no digits, and it is sent as
  // the bare 98.
  const int64_t letters = add_contact("letters", "n/a");

  // An empty list and a list of unknown ids get the same text, while contacts that exist but have
  // no phone get another one below.
  EXPECT_EQ(failure("create_sms_campaign",
                    {{"campaign", {{"title", "t"}, {"message_text", "m"}, {"contact_ids", Json::array()}}}}),
            "هیچ مخاطب معتبری یافت نشد");
  EXPECT_EQ(failure("create_sms_campaign",
                    {{"campaign", {{"title", "t"}, {"message_text", "m"}, {"contact_ids", {998, 999}}}}}),
            "هیچ مخاطب معتبری یافت نشد");
  EXPECT_EQ(
      without_zwnj(failure("create_sms_campaign",
                           {{"campaign", {{"title", "t"}, {"message_text", "m"}, {"contact_ids", {none, blank}}}}})),
      "هیچکدام از مخاطبین شماره موبایل معتبر ندارند");
  EXPECT_EQ(value("SELECT COUNT(*) FROM sms_campaigns"), "0");
  EXPECT_TRUE(fake.requests().empty());

  // The contact fax is listed twice and becomes one recipient. With none and blank left out, fax,
  // fallback, empty_fax and letters remain, which makes four. An empty title and an empty message
  // are accepted.
  const int64_t id = campaign(
      {{"title", ""}, {"message_text", ""}, {"contact_ids", {fax, fallback, empty_fax, none, blank, letters, fax}}});
  std::set<std::string> phones;
  for (const Json& r : run("get_sms_campaign_recipients", {{"campaignId", id}})) phones.insert(r["phone"]);
  EXPECT_EQ(phones, (std::set<std::string>{"98912111", "98936", "98937", "98"}));
  EXPECT_EQ(campaign_row(id)["recipient_count"], 4);
  EXPECT_EQ(campaign_row(id)["title"], "");
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(Json::parse(fake.requests()[0].body)["messageText"], "");
}

TEST_F(SmsSendingTest, TwoContactsWithOneNumberChangeTogetherAndLogTheFirstContact) {
  FakeGateway fake;
  use_gateway(fake);
  save_credentials();
  const int64_t a = add_contact("a", "09121234567");
  const int64_t b = add_contact("b", "+98 912 123 4567");
  // The two numbers are typed differently but normalise to the same one. They are still two
  // recipients, and the number is sent twice in the same request.
  const int64_t id = campaign({{"title", "t"}, {"message_text", "m"}, {"contact_ids", {a, b}}});
  const Json recipients = run("get_sms_campaign_recipients", {{"campaignId", id}});
  ASSERT_EQ(recipients.size(), 2u);
  EXPECT_EQ(recipients[0]["status"], "sent");
  EXPECT_EQ(recipients[1]["status"], "sent");
  EXPECT_EQ(mobiles_of(fake)[0], (std::vector<std::string>{"989121234567", "989121234567"}));
  // Both log rows carry the contact of the first recipient: in a campaign the contact is found by
  // number, so the second contact is not named in the log.
  const std::string first = std::to_string(recipients[0]["contact_id"].get<int64_t>());
  const std::string c = std::to_string(id);
  EXPECT_EQ(log_rows(), (std::vector<std::string>{first + "|989121234567|m|sent|" + c + "|-",
                                                  first + "|989121234567|m|sent|" + c + "|-"}));
}

TEST_F(SmsSendingTest, AFailedRowInsertLeavesNoCampaignBehind) {
  FakeGateway fake;
  use_gateway(fake);
  save_credentials();
  const std::vector<int64_t> ids = contacts(3);
  // The trigger compares the normalised number, so it fires on the third insert, after the
  // campaign and two recipients were written. The empty tables below therefore prove a rollback
  // and not an early refusal.
  conn().execute_batch(
      "CREATE TRIGGER refuse_third BEFORE INSERT ON sms_campaign_recipients "
      "WHEN NEW.phone = '989120000003' BEGIN SELECT RAISE(ABORT, 'recipient refused'); END;");
  EXPECT_EQ(
      failure("create_sms_campaign", {{"campaign", {{"title", "t"}, {"message_text", "m"}, {"contact_ids", ids}}}}),
      "recipient refused");
  EXPECT_EQ(value("SELECT COUNT(*) FROM sms_campaigns"), "0");
  EXPECT_EQ(value("SELECT COUNT(*) FROM sms_campaign_recipients"), "0");
  EXPECT_TRUE(fake.requests().empty());
  // A template that does not exist is refused by the foreign key, likewise before anything is sent.
  conn().execute_batch("DROP TRIGGER refuse_third;");
  // The three contacts are valid and the trigger is gone, so the template is the one remaining
  // cause of failure.
  EXPECT_EQ(failure("create_sms_campaign",
                    {{"campaign", {{"title", "t"}, {"template_id", 42}, {"message_text", "m"}, {"contact_ids", ids}}}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(value("SELECT COUNT(*) FROM sms_campaigns"), "0");
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(SmsSendingTest, DeletingACampaignKeepsItsLogRowsWithoutIt) {
  FakeGateway fake;
  use_gateway(fake);
  save_credentials();
  const int64_t t = run("add_sms_template", {{"template", {{"name", "n"}, {"body", "b"}}}}).get<int64_t>();
  const int64_t id =
      campaign({{"title", "t"}, {"template_id", t}, {"message_text", "m"}, {"contact_ids", contacts(2)}});
  EXPECT_EQ(campaign_row(id)["template_id"], t);
  EXPECT_TRUE(run("delete_sms_campaign", {{"id", id}}).is_null());
  // Deleting an id that does not exist answers null like a real deletion, so repeating a delete is
  // harmless.
  EXPECT_TRUE(run("delete_sms_campaign", {{"id", 999}}).is_null());
  EXPECT_TRUE(run("get_sms_campaigns").empty());
  // The recipients go with their campaign, but the two log rows stay and merely lose the
  // reference.
  EXPECT_TRUE(run("get_sms_campaign_recipients", {{"campaignId", id}}).empty());
  const Json log = run("get_sms_log");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0]["campaign_id"].is_null());
  EXPECT_TRUE(log[0]["campaign_title"].is_null());
}

TEST_F(SmsSendingTest, CampaignsAreListedNewestFirstAndRecipientsByStatusThenId) {
  // The rows are written directly, because no sending would leave a campaign with this mix, least
  // of all with an unknown status such as 'odd'.
  conn().execute_batch(
      "INSERT INTO sms_campaigns (id, title, status, created_at) VALUES (1, 'old', 'completed', '2024-01-01 10:00:00'),"
      " (2, 'new', 'partial', '2024-02-01 10:00:00');"
      "INSERT INTO sms_campaign_recipients (campaign_id, phone, status) VALUES (2, '1', 'sent'), (2, '2', 'odd'),"
      " (2, '3', 'pending'), (2, '4', 'failed'), (2, '5', 'sent'), (2, '6', 'failed');");
  const Json campaigns = run("get_sms_campaigns");
  ASSERT_EQ(campaigns.size(), 2u);
  EXPECT_EQ(campaigns[0]["title"], "new");
  std::vector<std::string> keys;
  // The keys are compared as an ordered list, so adding, renaming or moving a field of the answer
  // breaks this test.
  for (const auto& [key, v] : campaigns[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "template_id", "message_text", "status", "recipient_count",
                                            "sent_count", "failed_count", "created_at", "scheduled_at"}));
  std::string order;
  for (const Json& r : run("get_sms_campaign_recipients", {{"campaignId", 2}})) order += r["phone"].get<std::string>();
  // Failed comes first (4, 6), then pending (3), then sent (1, 5), and an unknown status last (2),
  // by id within each.
  EXPECT_EQ(order, "463152");
  EXPECT_EQ(run("get_sms_campaign_recipients", {{"campaignId", 2}, {"status", "sent"}}).size(), 2u);
  // The status filter is compared exactly: the trailing blank is not trimmed and matches nothing.
  EXPECT_EQ(run("get_sms_campaign_recipients", {{"campaignId", 2}, {"status", "sent "}}).size(), 0u);
}
