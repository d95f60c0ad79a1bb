// The SMS gateway client against a fake gateway on 127.0.0.1: the exact requests (paths, headers,
// bodies), how each reply is read, the failures without a response (nothing listening, a silent
// gateway, an untrusted certificate, a refused address or header), and that redirects are not
// followed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "areas/sms/gateway.h"
#include "support/fake_gateway.h"
#include "support/raw_http.h"
#include "support/texts.h"
#include "util/error.h"

using namespace varqesh;
using varqesh::testing::FakeGateway;
using varqesh::testing::GatewayAnswer;
using varqesh::testing::GatewayRequest;
using varqesh::testing::RawHttpRecorder;
using varqesh::testing::without_zwnj;

namespace {

// Opens the error of a bulk send that got no HTTP response. The credit query has a prefix of its
// own, so the failure tests below check the two calls against different beginnings.
const std::string kConnectPrefix = std::string("خطا در اتصال به سرویس ") + kSmsGatewayDisplayName + ": ";

// Just the address is taken from the fake, so the fake must stay alive for as long as the endpoint
// is used. Tests that wait for a timeout pass a shorter limit than the default five seconds.
GatewayEndpoint endpoint_of(const FakeGateway& fake, long timeout_ms = 5000) {
  GatewayEndpoint e;
  e.base_url = fake.base_url();
  e.timeout_ms = timeout_ms;
  return e;
}

// The handler captures by value because it runs after this function has returned, when references
// to the parameters would dangle. It ignores the request and its index, so repeated calls get the
// same answer.
FakeGateway answering(int status, std::string body, std::string type = "application/json") {
  return FakeGateway([=](const GatewayRequest&, size_t) {
    GatewayAnswer a;
    a.status = status;
    a.body = body;
    a.content_type = type;
    return a;
  });
}

// The names of the headers sent, in order.
std::vector<std::string> header_names(const GatewayRequest& r) {
  // Duplicates are kept, so a header sent twice shows up as two names. Callers sort the result,
  // because the order of the headers is not what they check.
  std::vector<std::string> names;
  for (const auto& [name, value] : r.headers) names.push_back(name);
  return names;
}

// A credit failure is thrown as AppError, whereas a bulk send returns its error in the outcome.
// Turning the throw into text lets one test compare both. An unexpected success gives "<no
// error>", which matches none of the expected texts.
std::string credit_error(const GatewayEndpoint& e, const std::string& key) {
  try {
    sms_gateway_get_credit(e, key);
  } catch (const AppError& err) {
    return err.what();
  }
  return "<no error>";
}

}  // namespace

TEST(SmsGateway, TheBulkSendPostsTheFourKeysWithTheKeyHeaderAndNothingElse) {
  FakeGateway fake;
  const auto outcome =
      sms_gateway_send_bulk(endpoint_of(fake), "key-1", "3000505", {"989121234567", "989121234567"}, " سلام {name} ");
  // The dereference is evaluated just when the expectation fails, and then the error is present.
  // On success the empty optional is never touched.
  EXPECT_FALSE(outcome.error) << *outcome.error;
  EXPECT_EQ(outcome.reply.dump(), R"({"status":"ok"})");
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  const GatewayRequest& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/v1/send/bulk");
  // The whole body is compared, which fixes several rules at once: a number given twice is sent
  // twice, the blanks around the message stay, {name} is not filled in, and sendDateTime is sent
  // as null instead of being left out.
  EXPECT_EQ(r.body,
            R"({"lineNumber":"3000505","messageText":" سلام {name} ","mobiles":["989121234567","989121234567"],)"
            R"("sendDateTime":null})");
  EXPECT_EQ(r.header("X-API-KEY"), "key-1");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.header("Accept"), "*/*");
  std::vector<std::string> names = header_names(r);
  std::sort(names.begin(), names.end());
  // Equality with the full list means that a header added by the HTTP client, such as User-Agent,
  // fails the test.
  EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Content-Length", "Content-Type", "Host", "X-API-KEY"}));
}

TEST(SmsGateway, TheCreditQueryIsAGetWithOnlyTheKeyHeader) {
  FakeGateway fake([](const GatewayRequest&, size_t) {
    GatewayAnswer a;
    a.body = R"({"data":1500})";
    return a;
  });
  EXPECT_EQ(sms_gateway_get_credit(endpoint_of(fake), "key-2"), 1500.0);
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/v1/credit");
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(requests[0].header("X-API-KEY"), "key-2");
  std::vector<std::string> names = header_names(requests[0]);
  std::sort(names.begin(), names.end());
  // A GET without a body carries neither Content-Type nor Content-Length, the two names that the
  // bulk send has in addition.
  EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Host", "X-API-KEY"}));
}

// An empty list is not answered locally: the request goes out with an empty mobiles array, and the
// gateway's reply decides the outcome.
TEST(SmsGateway, AnEmptyListOfMobilesStillMakesOneRequest) {
  FakeGateway fake;
  EXPECT_FALSE(sms_gateway_send_bulk(endpoint_of(fake), "k", "1", {}, "").error);
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].body, R"({"lineNumber":"1","messageText":"","mobiles":[],"sendDateTime":null})");
}

// For a send, 200 and 201 succeed, while 202 and 204 are failures like the 4xx and 5xx rows. A
// successful body that is not JSON gives a null reply. In errors the message must be a string: 42
// or no message gives the unknown-error text, but an empty string is kept, so the 401 text ends
// after its colon.
TEST(SmsGateway, EachBulkReplyIsReadByItsStatusAndBody) {
  const struct {
    int status;
    const char* body;
    const char* type;
    const char* error;  // "" for success
    const char* reply;  // the reply as written out
  } cases[] = {
      {200, R"({"z":1,"a":{"y":2,"b":3}})", "application/json", "", R"({"a":{"b":3,"y":2},"z":1})"},
      {201, R"([1,"x"])", "application/json", "", R"([1,"x"])"},
      {200, "", "application/json", "", "null"},
      {200, "<html>ok</html>", "text/html", "", "null"},
      {202, R"({"message":"queued"})", "application/json", "خطا در ارسال پیامک (202): queued", ""},
      {204, "", "application/json", "خطا در ارسال پیامک (204): خطای ناشناخته", ""},
      {500, R"({"message":"اعتبار کافی نیست"})", "application/json", "خطا در ارسال پیامک (500): اعتبار کافی نیست", ""},
      {400, R"({"message":42})", "application/json", "خطا در ارسال پیامک (400): خطای ناشناخته", ""},
      {401, R"({"message":""})", "application/json", "خطا در ارسال پیامک (401): ", ""},
      {503, "Service Unavailable", "text/plain", "خطا در ارسال پیامک (503): خطای ناشناخته", ""},
  };
  for (const auto& c : cases) {
    FakeGateway fake = answering(c.status, c.body, c.type);
    const auto outcome = sms_gateway_send_bulk(endpoint_of(fake), "k", "1", {"98912"}, "m");
    EXPECT_EQ(outcome.error.value_or(""), c.error) << c.status << " " << c.body;
    // The reply is compared on success alone. The empty reply in the failing rows is a filler and
    // is not expected of the client.
    if (!*c.error) {
      EXPECT_EQ(outcome.reply.dump(), c.reply) << c.body;
    }
  }
}

// The credit query is stricter than the send: 201 is an error even with a usable number in data.
// On 200, data must be a JSON number, so "1500" in quotes is refused and not converted. A missing
// member, an array and text that is not JSON end in that same message.
TEST(SmsGateway, EachCreditReplyIsReadByItsStatusAndData) {
  const struct {
    int status;
    const char* body;
    const char* error;  // "" for success
    double credit;
  } cases[] = {
      {200, R"({"data":1500})", "", 1500.0},
      {200, R"({"data":12.75,"other":"x"})", "", 12.75},
      {200, R"({"data":-3})", "", -3.0},
      {200, R"({"data":"1500"})", "فرمان اعتبار نامعتبر", 0},
      {200, R"({"credit":5})", "فرمان اعتبار نامعتبر", 0},
      {200, R"([1500])", "فرمان اعتبار نامعتبر", 0},
      {200, "not json", "فرمان اعتبار نامعتبر", 0},
      {201, R"({"data":5,"message":"created"})", "خطا در دریافت اعتبار (201): created", 0},
      {403, R"({"message":"کلید نامعتبر"})", "خطا در دریافت اعتبار (403): کلید نامعتبر", 0},
      {500, "", "خطا در دریافت اعتبار (500): خطای ناشناخته", 0},
  };
  for (const auto& c : cases) {
    FakeGateway fake = answering(c.status, c.body);
    // The query throws on failure, so rows with an error go through credit_error and the rest call
    // it directly. The expected credits are exactly representable as doubles, which makes plain
    // equality sound.
    if (*c.error) {
      EXPECT_EQ(credit_error(endpoint_of(fake), "k"), c.error) << c.status << " " << c.body;
    } else {
      EXPECT_EQ(sms_gateway_get_credit(endpoint_of(fake), "k"), c.credit) << c.body;
    }
  }
}

TEST(SmsGateway, ASilentGatewayEndsInTheTimeOutText) {
  FakeGateway fake([](const GatewayRequest&, size_t) {
    GatewayAnswer a;
    a.silent = true;
    return a;
  });
  // Both calls below wait out the full limit, so 300 ms costs about 0.6 seconds where the default
  // would cost ten.
  const GatewayEndpoint e = endpoint_of(fake, 300);
  EXPECT_EQ(sms_gateway_send_bulk(e, "k", "1", {"98912"}, "m").error.value_or(""),
            kConnectPrefix + kGatewayTimeoutText);
  EXPECT_EQ(credit_error(e, "k"), std::string("خطا در دریافت اعتبار: ") + kGatewayTimeoutText);
}

TEST(SmsGateway, NothingListeningIsAConnectionFailureWithTheClientsReason) {
  std::string base;
  {
    // The fake lives just for this block. Its destruction leaves an address that was in use a
    // moment ago and now has no listener.
    FakeGateway gone;
    base = gone.base_url();
  }
  GatewayEndpoint e;
  e.base_url = base;
  e.timeout_ms = 2000;
  const std::string error = sms_gateway_send_bulk(e, "k", "1", {"98912"}, "m").error.value_or("");
  EXPECT_EQ(error.rfind(kConnectPrefix, 0), 0u) << error;
  // The reason after the prefix comes from the client and may differ between systems, so the test
  // asks that there is one and not what it says.
  EXPECT_GT(error.size(), kConnectPrefix.size());
  EXPECT_EQ(credit_error(e, "k").rfind("خطا در دریافت اعتبار: ", 0), 0u);
}

TEST(SmsGateway, AnUntrustedCertificateIsRefusedBeforeAnyRequestIsRead) {
  FakeGateway fake({}, /*tls=*/true);
  // Without https the test would prove nothing: plain http to this PC is accepted, and the key
  // would be sent.
  ASSERT_EQ(fake.base_url().rfind("https://", 0), 0u);
  const std::string error = sms_gateway_send_bulk(endpoint_of(fake), "secret", "1", {"98912"}, "m").error.value_or("");
  EXPECT_EQ(error.rfind(kConnectPrefix, 0), 0u) << error;
  EXPECT_EQ(credit_error(endpoint_of(fake), "secret").rfind("خطا در دریافت اعتبار: ", 0), 0u);
  // The handshake fails before the request is written, so the header holding the key never reaches
  // the other side.
  EXPECT_TRUE(fake.requests().empty());
}

TEST(SmsGateway, ARedirectIsNotFollowed) {
  FakeGateway fake([](const GatewayRequest&, size_t index) {
    GatewayAnswer a;
    // Just the first request gets the redirect. A client that followed it would receive the fake's
    // default answer, and the count below would be 2.
    if (index == 0) {
      a.status = 302;
      a.location = "/elsewhere";
      a.body = R"({"message":"moved"})";
    }
    return a;
  });
  EXPECT_EQ(sms_gateway_send_bulk(endpoint_of(fake), "k", "1", {"98912"}, "m").error.value_or(""),
            "خطا در ارسال پیامک (302): moved");
  EXPECT_EQ(fake.requests().size(), 1u);
}

TEST(SmsGateway, AKeyWithALineBreakAndAPlainAddressBeyondThisPcAreRefusedUnsent) {
  FakeGateway fake;
  // The first key would become a second header if it were written out raw. The last one needs its
  // explicit length, because a string built from the bare literal would stop at the zero byte and
  // leave the acceptable key "a".
  for (const std::string& key : {std::string("a\r\nX-Other: 1"), std::string("a\nb"), std::string("a\0b", 3)}) {
    const std::string error = sms_gateway_send_bulk(endpoint_of(fake), key, "1", {"98912"}, "m").error.value_or("");
    EXPECT_EQ(error.rfind(kConnectPrefix, 0), 0u) << error;
    EXPECT_EQ(credit_error(endpoint_of(fake), key).rfind("خطا در دریافت اعتبار: ", 0), 0u);
  }
  EXPECT_TRUE(fake.requests().empty());

  for (const char* base :
       {"http://192.0.2.1", "http://example.invalid", "ftp://127.0.0.1", "file:///etc", "127.0.0.1"}) {
    GatewayEndpoint e;
    e.base_url = base;
    e.timeout_ms = 500;
    const std::string error = sms_gateway_send_bulk(e, "k", "1", {"98912"}, "m").error.value_or("");
    EXPECT_EQ(error.rfind(kConnectPrefix, 0), 0u) << base << ": " << error;
    // The prefix alone would also fit an ordinary connection failure. Requiring "https" in the
    // text tells the refusal of the address from a failed attempt to connect.
    EXPECT_NE(without_zwnj(error).find("https"), std::string::npos) << base << ": " << error;
  }
}

TEST(SmsGateway, LoopbackNamesAreAllowedOverPlainHttp) {
  FakeGateway fake;
  const std::string port = fake.base_url().substr(fake.base_url().rfind(':'));
  for (const std::string host : {"127.0.0.1", "localhost", "LOCALHOST"}) {
    GatewayEndpoint e;
    e.base_url = "http://" + host + port;
    e.timeout_ms = 5000;
    EXPECT_FALSE(sms_gateway_send_bulk(e, "k", "1", {}, "m").error) << host;
  }
  EXPECT_EQ(fake.requests().size(), 3u);
}

TEST(SmsGateway, AKeyOfBlanksOnlyIsSentAsAnEmptyHeader) {
  // One canned body serves both calls: the send accepts any JSON, and the credit query reads 0
  // from data.
  RawHttpRecorder recorder(R"({"data":0})");
  GatewayEndpoint e;
  e.base_url = recorder.base_url();
  e.timeout_ms = 5000;
  for (const std::string key : {"", " ", " \t "}) {
    EXPECT_FALSE(sms_gateway_send_bulk(e, key, "1", {}, "m").error) << "[" << key << "]";
    EXPECT_EQ(sms_gateway_get_credit(e, key), 0.0) << "[" << key << "]";
  }
  const auto heads = recorder.heads();
  // Three keys with two calls each make six requests.
  ASSERT_EQ(heads.size(), 6u);
  // The line breaks on both sides pin the whole header line. A header that was dropped, or one
  // with blanks after the colon, would not match.
  for (const std::string& head : heads) EXPECT_NE(head.find("\r\nX-API-KEY:\r\n"), std::string::npos) << head;
}

TEST(SmsGateway, ARefusedKeyOrAddressIsToldInTheGatewaysOwnWords) {
  const std::string key_text =
      "کلید API نویسه‌ای دارد که در سرآیند درخواست مجاز نیست";
  const std::string address_text = "نشانی سرویس باید با https آغاز شود (http فقط برای همین رایانه پذیرفته است)";
  FakeGateway fake;
  GatewayEndpoint beyond;
  beyond.base_url = "http://192.0.2.1";
  beyond.timeout_ms = 500;
  const struct {
    GatewayEndpoint endpoint;
    std::string key;
    std::string reason;
  } cases[] = {
      {endpoint_of(fake), "a\r\nX-Other: 1", key_text},
      {beyond, "a\nb", key_text},  // the key is named even where the address is refused as well
      {beyond, "k", address_text},
  };
  for (const auto& c : cases) {
    // These literals contain zero-width non-joiners, so both sides are stripped before the
    // comparison.
    EXPECT_EQ(without_zwnj(sms_gateway_send_bulk(c.endpoint, c.key, "1", {"98912"}, "m").error.value_or("")),
              without_zwnj(kConnectPrefix + c.reason))
        << c.endpoint.base_url;
    EXPECT_EQ(without_zwnj(credit_error(c.endpoint, c.key)), without_zwnj("خطا در دریافت اعتبار: " + c.reason))
        << c.endpoint.base_url;
  }
  EXPECT_TRUE(fake.requests().empty());
}
