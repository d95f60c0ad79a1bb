// The client of outside services against fake services on 127.0.0.1: the exact request, the
// addresses and headers it refuses before sending anything, no redirect followed, an untrusted
// certificate refused, and the time-outs before the reply and while its body is read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/fake_service.h"
#include "support/raw_http.h"
#include "util/https_client.h"

namespace varqesh {
namespace {

using testing::FakeService;
using testing::Gate;
using testing::RawHttpRecorder;

void answer_ok(const httplib::Request&, httplib::Response& res) { res.set_content("fine", "text/plain"); }

// Gives connecting and the whole exchange the same limit, so a test that passes 200 shortens both.
// The default of 5000 just keeps a stuck exchange from hanging the run.
HttpsRequest request_to(const std::string& url, long timeout_ms = 5000) {
  HttpsRequest request;
  request.url = url;
  request.timeout_ms = timeout_ms;
  request.connect_timeout_ms = timeout_ms;
  return request;
}

TEST(HttpsClient, SendsTheRequestAsGivenAndReadsTheWholeReply) {
  FakeService service(answer_ok);
  HttpsRequest get = request_to(service.base_url() + "/a/b?x=1&y=-2");
  get.headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
  const HttpsResponse got = https_exchange(get);
  EXPECT_EQ(got.status, 200);
  EXPECT_TRUE(got.body_complete);
  EXPECT_EQ(got.body, "fine");
  EXPECT_EQ(got.failure, HttpsFailure::None);

  // Goes to the same service after the GET, so the recorded list below holds the GET at index 0
  // and this POST at index 1.
  HttpsRequest post = request_to(service.base_url() + "/send");
  post.headers = {{"Content-Type", "application/json"}};
  post.post_body = std::string(4096, 'x');  // large enough for libcurl to ask for "100-continue"
  EXPECT_EQ(https_exchange(post).status, 200);

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/a/b?x=1&y=-2");
  EXPECT_EQ(requests[0].headers.find("Cache-Control")->second, "no-cache");
  EXPECT_EQ(requests[0].headers.find("Pragma")->second, "no-cache");
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].body, std::string(4096, 'x'));
  // libcurl adds an Expect header to a large POST by itself, so a count of 0 shows that the client
  // suppresses it, while the check above shows that the body still arrives whole.
  EXPECT_EQ(requests[1].headers.count("Expect"), 0u);
}

TEST(HttpsClient, RefusesAddressesOtherThanHttpsOrPlainHttpToThisComputer) {
  FakeService service(answer_ok);
  // Several refused addresses carry the port of the live fake service, so a request that slipped
  // out to this computer would show up in its list.
  const std::string port = std::to_string(service.port());
  for (const std::string& url : std::vector<std::string>{
           "http://example.com/x", "ftp://127.0.0.1:" + port + "/", "file:///etc/passwd", "not an address",
           "http://127.0.0.1.example:" + port + "/", "http://localhost@example.com:" + port + "/", ""}) {
    const HttpsResponse got = https_exchange(request_to(url));
    EXPECT_EQ(got.failure, HttpsFailure::AddressRefused) << url;
    EXPECT_EQ(got.status, 0) << url;
  }
  // Has to come before the accepted addresses below, which do reach the service and fill this
  // list.
  EXPECT_TRUE(service.requests().empty());
  for (const std::string& url : {"http://127.0.0.1:" + port + "/", "http://LOCALHOST:" + port + "/"}) {
    EXPECT_EQ(https_exchange(request_to(url)).status, 200) << url;
  }
}

TEST(HttpsClient, TellsLoopbackHostsFromOthers) {
  // The host may be given with the brackets an IPv6 address has inside a URL or without them, and
  // letter case does not matter.
  for (const char* host : {"127.0.0.1", "::1", "[::1]", "localhost", "LocalHost"})
    EXPECT_TRUE(is_loopback_host(host)) << host;
  for (const char* host : {"127.0.0.2", "localhost.example", "0.0.0.0", "example.com", ""}) {
    EXPECT_FALSE(is_loopback_host(host)) << host;
  }
}

TEST(HttpsClient, RefusesALineBreakOrNulInAHeaderBeforeSending) {
  FakeService service(answer_ok);
  // Names are checked as well as values, and a lone CR or LF is enough for a refusal. The NUL case
  // passes its length of 7, because a string built from the bare literal would end at the NUL and
  // hold just "abc".
  const std::pair<std::string, std::string> headers[] = {{"X-Key", "abc\r\nX-Injected: 1"},
                                                         {"X-Key", "abc\ndef"},
                                                         {"X-Key", std::string("abc\0def", 7)},
                                                         {"X-Key\r\nX-Injected", "1"},
                                                         {"X-Key\r", "1"}};
  for (const auto& header : headers) {
    HttpsRequest request = request_to(service.base_url() + "/");
    request.headers = {header};
    const HttpsResponse got = https_exchange(request);
    EXPECT_EQ(got.failure, HttpsFailure::HeaderRefused) << header.first;
    EXPECT_EQ(got.status, 0);
  }
  EXPECT_TRUE(service.requests().empty());

  // A refused header is named as such even where the address would be refused as well.
  HttpsRequest both = request_to("http://example.com/");
  both.headers = {{"X-Key", "abc\r\nX-Injected: 1"}};
  EXPECT_EQ(https_exchange(both).failure, HttpsFailure::HeaderRefused);
}

TEST(HttpsClient, SendsAHeaderOfBlanksOnlyWithAnEmptyValue) {
  // The test needs the head as it was sent, since it is about what stands between the colon and
  // the line end. libcurl drops a header written as "Name:" with nothing after it, so an empty
  // value takes special handling in the client.
  RawHttpRecorder recorder("");
  HttpsRequest request = request_to(recorder.base_url() + "/");
  request.headers = {{"X-Empty", ""}, {"X-Blank", " \t"}, {"X-Set", "v"}};
  EXPECT_EQ(https_exchange(request).status, 200);
  const auto heads = recorder.heads();
  ASSERT_EQ(heads.size(), 1u);
  // Each needle begins with the line break before the header and ends with its own, so it matches
  // a whole line. A blank left over from " \t" would make the second one fail.
  for (const char* line : {"\r\nX-Empty:\r\n", "\r\nX-Blank:\r\n", "\r\nX-Set: v\r\n"}) {
    EXPECT_NE(heads[0].find(line), std::string::npos) << heads[0];
  }
}

// Names a proxy for every scheme and clears the exceptions, putting the environment back after.
class ProxyEnvironment {
 public:
  // Changes the environment of the whole process, so requests meant to see the proxy must be made
  // while the object lives. The old value is copied before it is overwritten, because the pointer
  // from getenv may not outlast setenv. An unset variable is kept as nullopt, apart from one set
  // to an empty text.
  explicit ProxyEnvironment(const std::string& url) {
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      const std::string_view n(name);
      if (n.rfind("no_", 0) == 0 || n.rfind("NO_", 0) == 0) {
        unsetenv(name);
      } else {
        setenv(name, url.c_str(), 1);
      }
    }
  }
  ~ProxyEnvironment() {
    // A variable that was unset before is unset again, not left as an empty text.
    for (const auto& [name, value] : saved_) value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }

 private:
  // The names are string literals, so keeping bare pointers to them is enough.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// A proxy named in the environment is never asked to reach this PC.
TEST(HttpsClient, GoesToThisComputerPastAnyProxy) {
  FakeService service(answer_ok);
  // Nothing listens at this port, so a request sent through the proxy would fail. A status of 200
  // therefore proves a direct connection.
  const std::string proxy = "http://127.0.0.1:" + std::to_string(testing::closed_local_port());
  const ProxyEnvironment environment(proxy);
  for (const std::string& url :
       {service.base_url() + "/", "http://localhost:" + std::to_string(service.port()) + "/"}) {
    EXPECT_EQ(https_exchange(request_to(url)).status, 200) << url;
  }
  EXPECT_EQ(service.requests().size(), 2u);
}

TEST(HttpsClient, FollowsNoRedirect) {
  // "/to" would answer 200, so a followed redirect would show both in the status and as a second
  // recorded request.
  FakeService service([](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/from") {
      res.status = 302;
      res.set_header("Location", "/to");
    } else {
      answer_ok(req, res);
    }
  });
  const HttpsResponse got = https_exchange(request_to(service.base_url() + "/from"));
  EXPECT_EQ(got.status, 302);
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST(HttpsClient, RefusesAServerWhoseCertificateIsNotTrusted) {
  FakeService service(answer_ok, /*tls=*/true);
  const HttpsResponse got = https_exchange(request_to(service.base_url() + "/"));
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.failure, HttpsFailure::Transport);
  EXPECT_FALSE(got.error.empty());
  // rfind with position 0 tests for a prefix. Just the user's sentence is fixed here, as the
  // detail in the brackets comes after it.
  EXPECT_EQ(got.error.rfind("اتصال امن با سرویس برقرار نشد؛ گواهی سرویس پذیرفته نشد (", 0), 0u) << got.error;
  EXPECT_TRUE(service.requests().empty()) << "the request went out over an untrusted connection";
}

TEST(HttpsClient, GivesUpWhenNoReplyComesInTime) {
  // Declared before the service so that it is destroyed after it, because the handler holds a
  // reference to it.
  Gate gate;
  FakeService service([&](const httplib::Request& req, httplib::Response& res) {
    gate.wait();
    answer_ok(req, res);
  });
  const HttpsResponse got = https_exchange(request_to(service.base_url() + "/", 200));
  // Opened once the exchange has given up, so that the handler can return instead of waiting on
  // when the service is torn down.
  gate.open();
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.failure, HttpsFailure::TimedOut);
  EXPECT_FALSE(got.error.empty());
  EXPECT_EQ(got.error.rfind("پاسخی در مهلت مقرر از سرویس دریافت نشد (", 0), 0u) << got.error;
}

TEST(HttpsClient, AReplyWhoseBodyStopsComingIsIncomplete) {
  Gate gate;
  FakeService service([&](const httplib::Request&, httplib::Response& res) {
    // The provider is called again with the offset reached so far. The first call sends 10 bytes,
    // the next one arrives with offset 10 and blocks at the gate until the client's 300 ms have
    // run out.
    res.set_chunked_content_provider("application/json", [&](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) return sink.write("{\"data\": [", 10);
      gate.wait();
      sink.done();
      return true;
    });
  });
  const HttpsResponse got = https_exchange(request_to(service.base_url() + "/", 300));
  gate.open();
  // The status line and the first bytes came before the time-out, so they are kept. A caller must
  // look at body_complete as well, since the status alone looks like success.
  EXPECT_EQ(got.status, 200);
  EXPECT_FALSE(got.body_complete);
  EXPECT_EQ(got.failure, HttpsFailure::TimedOut);
  EXPECT_EQ(got.body, "{\"data\": [");
}

TEST(HttpsClient, AServiceNobodyListensAtGivesNoReply) {
  const HttpsResponse got =
      https_exchange(request_to("http://127.0.0.1:" + std::to_string(testing::closed_local_port())));
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.failure, HttpsFailure::Transport);
  EXPECT_FALSE(got.error.empty());
  // The user's sentence, then libcurl's words in brackets.
  EXPECT_TRUE(std::regex_match(got.error, std::regex("اتصال به سرویس برقرار نشد \\(.*127\\.0\\.0\\.1.*\\)")))
      << got.error;
}

TEST(HttpsClient, ServiceSettingsFallBackWhenTheyLeaveNothingUsable) {
  const std::optional<std::string> none;
  EXPECT_EQ(service_base_url(none, "https://d.example"), "https://d.example");
  EXPECT_EQ(service_base_url(std::string(" \t"), "https://d.example"), "https://d.example");
  EXPECT_EQ(service_base_url(std::string("//"), "https://d.example"), "https://d.example");
  EXPECT_EQ(service_base_url(std::string(" http://127.0.0.1:8/// "), "https://d.example"), "http://127.0.0.1:8");

  // 77 is the fallback passed in the loop below, so it marks a refused setting. Accepted are plain
  // digits worth 1 to 600000, with no sign, blank or point. Leading zeros do not count, so
  // "000000000250" is 250 and the length of the text cannot decide. "00600001" is still one too
  // many.
  struct Case {
    std::optional<std::string> setting;
    long expected;
  } cases[] = {{none, 77},
               {std::string("250"), 250},
               {std::string("1"), 1},
               {std::string("600000"), 600000},
               {std::string("600001"), 77},
               {std::string("0"), 77},
               {std::string("-5"), 77},
               {std::string(" 250"), 77},
               {std::string("2.5"), 77},
               {std::string(""), 77},
               {std::string("99999999999"), 77},
               {std::string("0600000"), 600000},
               {std::string("000000000250"), 250},
               {std::string("0000"), 77},
               {std::string("00600001"), 77}};
  for (const Case& c : cases) EXPECT_EQ(service_timeout_ms(c.setting, 77), c.expected) << c.setting.value_or("(none)");
}

}  // namespace
}  // namespace varqesh
