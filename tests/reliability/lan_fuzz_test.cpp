// Ten thousand malformed requests against the real LAN server on 127.0.0.1, from four clients at
// once: bodies that are not JSON, nesting up to 10,000 levels, bodies over the limit or in chunks,
// invalid UTF-8 and NUL bytes, values of the wrong kind, 2^63 and 1e308 where the commands read integers, unknown
// and over-long command names, bad and missing tokens, other sites' origins and media types. Every
// request must get exactly the status and text the server documents for its fault, the server must
// go on answering, and the book must be byte for byte what it was.
//
// Every command served over the LAN with parameters gets malformed ones in the form its declaration
// gives (dispatch/registry.h), and must refuse them with its form's parameter text without running.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/lan_params.h"
#include "dispatch/registry.h"
#include "reliability/counts.h"
#include "server/lan_server.h"
#include "server/request_body.h"
#include "server/routes.h"
#include "support/loopback_server.h"
#include "support/raw_connection.h"
#include "support/temp_home.h"
#include "support/users.h"

namespace varqesh {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRequests = 10000;
constexpr int kClients = 4;
constexpr auto kTimeLimit = std::chrono::seconds(50);

// One malformed request and what the server must answer.
struct FuzzCase {
  std::string kind;  // for the counts and the failure messages
  std::string path = "/api/invoke";
  std::string body;
  std::string content_type = "application/json";
  httplib::Headers headers;
  int status = 0;
  std::string reply;         // the exact body, when not empty
  std::string reply_prefix;  // else the body's beginning
  // A command's parameters: the name, and the prefix of the dispatch's refusal.
  std::string command;
  std::string param_prefix;
  bool chunked = false;  // the body sent in chunks, with no length
};

FuzzCase named(const char* kind) {
  FuzzCase c;
  c.kind = kind;
  return c;
}

std::string envelope_failure(const std::string& text) {
  return Json{{"success", false}, {"error", text}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const char* const kParseFailure = "Failed to parse the request body as JSON";
const char* const kTooDeep = "Failed to parse the request body as JSON: nesting too deep";
const char* const kWrongShape = "Failed to deserialize the JSON body into the target type: ";
const char* const kTooLong = "Failed to buffer the request body: length limit exceeded";

bool is_known_name(const std::string& name) {
  return CommandTable::global().find(name) != nullptr || is_local_only_command(name);
}

class Generator {
 public:
  Generator(uint32_t seed, std::string token) : rng_(seed), token_(std::move(token)) {
    for (const CommandEntry* entry : CommandTable::global().all()) {
      if (entry->lan_side == LanSide::Served && entry->lan_form != LanParamForm::None) with_params_.push_back(entry);
    }
  }

  FuzzCase next(int i) {
    switch (i % 12) {
      case 0:
        return not_json();
      case 1:
        return too_deep();
      case 2:
        return i % 96 == 2 ? too_long() : i % 96 == 50 ? in_chunks() : bad_text();
      case 3:
        return bad_text();
      case 4:
        return wrong_kind();
      case 5:
      case 6:
        return huge_numbers();
      case 7:
        return unknown_name();
      case 8:
        return bad_token();
      case 9:
        return foreign_origin();
      case 10:
        return local_only();
      default:
        return wrong_media();
    }
  }

 private:
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  template <class T, size_t N>
  const T& one_of(const T (&items)[N]) {
    return items[pick(N)];
  }
  std::string random_bytes(size_t max_len) {
    std::string out(pick(max_len + 1), '\0');
    for (char& c : out) c = static_cast<char>(pick(256));
    return out;
  }
  FuzzCase signed_in(FuzzCase c) {
    c.headers.emplace("X-Session-Token", token_);
    return c;
  }
  std::string any_route() {
    static const char* const routes[] = {"/api/invoke", "/api/auth/login", "/api/auth/reset-with-recovery-code"};
    return one_of(routes);
  }

  // A prefix of a valid body (never the whole of it), or bytes that no JSON text begins with.
  FuzzCase not_json() {
    FuzzCase c = named("not JSON");
    c.path = any_route();
    if (pick(2) == 0) {
      const std::string whole = R"({"command":"get_tags","payload":{"id":[1,2.5,"x",null,true,{"a":{}}]}})";
      c.body = whole.substr(0, pick(whole.size()));
    } else {
      static const char* const starts[] = {"}", "]", ",", ":", "x", "'", "\x01", "+1", "NaN", "{'a':1}"};
      c.body = one_of(starts) + random_bytes(64);
    }
    c.status = 400;
    c.reply = kParseFailure;
    return signed_in(c);
  }

  // Nesting past 128 levels, up to 10,000, closed or not, in arrays and objects.
  FuzzCase too_deep() {
    FuzzCase c = named("nesting");
    c.path = any_route();
    const size_t depth = pick(8) == 0 ? 10000 : 129 + pick(10000 - 129);
    std::string open, close;
    for (size_t d = 1; d < depth; ++d) {
      if (pick(2) == 0) {
        open += '[';
        close += ']';
      } else {
        open += R"({"k":)";
        close += '}';
      }
    }
    std::reverse(close.begin(), close.end());
    c.body = R"({"command":"get_tags","payload":)" + open + "1" + (pick(4) == 0 ? "" : close) + "}";
    c.status = 400;
    c.reply = kTooDeep;
    return signed_in(c);
  }

  FuzzCase too_long() {
    FuzzCase c = named("over the limit");
    c.path = any_route();
    const std::string head = R"({"command":"get_tags","payload":")";
    c.body = head + std::string(kMaxBodyBytes + 1 + pick(4096) - head.size(), 'x') + "\"}";
    c.status = 413;
    c.reply = kTooLong;
    return signed_in(c);
  }

  // A body in chunks has no length to check before it is read: refused as over the limit, any size.
  FuzzCase in_chunks() {
    FuzzCase c = named("in chunks");
    c.path = any_route();
    c.body = pick(2) == 0 ? std::string(R"({"command":"get_tags"})")
                          : R"({"command":"get_tags","payload":")" + std::string(kMaxBodyBytes, 'x') + "\"}";
    c.chunked = true;
    c.status = 413;
    c.reply = kTooLong;
    return signed_in(c);
  }

  // Invalid UTF-8, raw NUL and control bytes and lone surrogates inside a text are not JSON; a NUL
  // after the first value is ignored with the rest.
  FuzzCase bad_text() {
    static const std::vector<std::string> bad = {
        "\xff", "\xc0\x80", "\x80",    "\xe2\x82", "\xed\xa0\x80", "\xf8\x88\x80\x80\x80", std::string(1, '\0'),
        "\x01", "\n",       "\\ud800", "\\udc00x", "\\x"};
    FuzzCase c = named("invalid UTF-8 or NUL");
    const size_t which = pick(bad.size() + 1);
    if (which == bad.size()) {
      // After the first complete value anything may follow, NUL and invalid bytes included.
      const std::string name = "no_such_" + std::to_string(pick(1000000));
      c.body = R"({"command":")" + name + R"("})" + std::string("\0\xff", 2) + random_bytes(16);
      c.status = 200;
      c.reply = envelope_failure(unknown_command_text(name));
      return signed_in(c);
    }
    c.path = any_route();
    const char* key = c.path == "/api/invoke" ? "command" : c.path == "/api/auth/login" ? "username" : "recovery_code";
    c.body = std::string(R"({")") + key + R"(":"ab)" + bad[which] + R"(cd"})";
    c.status = 400;
    c.reply = kParseFailure;
    return signed_in(c);
  }

  // Values of the wrong kind where the request records read texts, keys given twice or missing,
  // and bodies that are no record at all.
  FuzzCase wrong_kind() {
    struct Shape {
      const char* path;
      const char* body;  // % stands for the value
    };
    static const Shape shapes[] = {
        {"/api/invoke", R"({"command":%})"},
        {"/api/invoke", R"({"payload":{},"command":%})"},
        {"/api/invoke", R"([%])"},
        {"/api/invoke", "%"},
        {"/api/invoke", R"({"command":"get_tags","command":"get_tags","x":%})"},
        {"/api/auth/login", R"({"username":%,"password":"x"})"},
        {"/api/auth/login", R"({"username":"x","password":%})"},
        {"/api/auth/login", R"({"username":"x","x":%})"},
        {"/api/auth/reset-with-recovery-code", R"({"recovery_code":"x","new_password":%})"},
    };
    static const char* const values[] = {"5",     "-1",    "true", "null", "[]", "{}", "9223372036854775808",
                                         "1e308", "-1e308"};
    FuzzCase c = named("wrong kinds");
    const Shape& shape = one_of(shapes);
    c.path = shape.path;
    c.body = shape.body;
    c.body.replace(c.body.find('%'), 1, one_of(values));
    c.status = 422;
    c.reply_prefix = kWrongShape;
    return signed_in(c);
  }

  // 2^63, -2^63-1, 1e308 and other values no parameter of the command can take.
  FuzzCase huge_numbers() {
    static const char* const values[] = {"9223372036854775808",
                                         "18446744073709551615",
                                         "-9223372036854775809",
                                         "1e308",
                                         "-1e308",
                                         "1.5",
                                         "-0.0",
                                         "1e-320"};
    const CommandEntry& f = *with_params_[pick(with_params_.size())];
    const std::string value = one_of(values);
    FuzzCase c = named("huge numbers");
    c.command = f.name;
    Json payload;
    switch (f.lan_form) {
      case LanParamForm::Single:
        payload = Json::parse(R"({")" + f.lan_key + R"(":)" + value + "}");
        c.param_prefix = invalid_param_prefix(f.lan_key);
        break;
      case LanParamForm::Wrapper:
        payload = pick(2) == 0 ? Json::parse(R"({")" + f.lan_key + R"(":)" + value + "}") : Json::parse(value);
        c.param_prefix = kInvalidParameters;
        break;
      default:
        payload = pick(2) == 0 ? Json::parse(value) : Json::parse("[" + value + "," + value + "]");
        c.param_prefix = kInvalidParameters;
        break;
    }
    // Keys may come in camelCase: the server rewrites them first.
    c.body = Json{{"command", c.command}, {"payload", payload}}.dump();
    c.status = 200;
    return signed_in(c);
  }

  // Names that no table knows: any text, up to a megabyte, Persian and escapes included.
  FuzzCase unknown_name() {
    FuzzCase c = named("unknown names");
    std::string name;
    do {
      const size_t len = pick(16) == 0 ? 100000 + pick(900000) : pick(200);
      static const char* const pieces[] = {"get_",   "expenses",     "_",  "A",  " ",    "\t",
                                           "هزینه",  "\xe2\x80\x8c", "\\", "\"", "\x7f", "\xf0\x9f\x92\xb0",
                                           "\u0001", "ADD_EXPENSE",  "%00"};
      while (name.size() < len)
        name += pick(3) == 0 ? std::string(1, static_cast<char>(0x20 + pick(95))) : one_of(pieces);
    } while (is_known_name(name));
    c.body = Json{{"command", name}, {"payload", nullptr}}.dump();
    c.status = 200;
    c.reply = envelope_failure(unknown_command_text(name));
    return signed_in(c);
  }

  // A real command that would run, asked without a session: no token, an empty one, one in the
  // wrong letter case, one changed by a character, one of no session, one with bytes outside
  // visible ASCII, and very long ones.
  FuzzCase bad_token() {
    FuzzCase c = named("bad tokens");
    static const char* const commands[] = {"get_tags", "get_expenses", "add_tag", "clear_all_data_x", "get_users"};
    c.body = Json{{"command", one_of(commands)}, {"payload", {{"name", "x"}}}}.dump();
    std::string token = token_;
    switch (pick(8)) {
      case 0:
        token.clear();
        break;
      case 1:
        for (char& ch : token) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (token == token_) token[0] = 'X';
        break;
      case 2:
        token[pick(token.size())] = token[0] == 'z' ? 'y' : 'z';
        break;
      case 3:
        token = "00000000-0000-4000-8000-000000000000";
        break;
      case 4:
        token.insert(pick(token.size() - 1) + 1, 1, "\x7f\x80\x01\xff"[pick(4)]);
        break;
      case 5:
        token = std::string(8000, 'a');
        break;
      case 6:
        token = token_.substr(0, token_.size() - 1);
        break;
      default:
        token = "Bearer " + token_;
        break;
    }
    if (pick(6) != 0) c.headers.emplace("X-Session-Token", token);
    c.status = 401;
    c.reply = envelope_failure(kAuthenticationRequiredText);
    return c;
  }

  FuzzCase foreign_origin() {
    static const char* const origins[] = {
        "http://evil.example", "null",    "varqesh://localhost.evil", "VARQESH://LOCALHOST",
        "http://127.0.0.1",    "file://", "http://localhost:19311"};
    FuzzCase c = pick(2) == 0 ? huge_numbers() : not_json();
    c.kind = "foreign origins";
    c.command.clear();
    c.headers.emplace("Origin", one_of(origins));
    // An allowed origin given twice is refused as well.
    if (pick(4) == 0) c.headers.emplace("Origin", kPageOrigin);
    c.status = 403;
    c.reply = "Cross-origin request refused";
    c.reply_prefix.clear();
    return c;
  }

  FuzzCase local_only() {
    static const char* const names[] = {"backup_database", "restore_database",  "clear_all_data",   "set_server_port",
                                        "read_file_bytes", "write_file_base64", "connect_database", "set_network_mode"};
    FuzzCase c = named("local-only names");
    c.body =
        Json{{"command", one_of(names)}, {"payload", {{"path", "/etc/passwd"}, {"port", 9223372036854775807}}}}.dump();
    if (pick(2) == 0) c = signed_in(c);
    c.status = 200;
    c.reply = envelope_failure(kLocalOnlyText);
    return c;
  }

  FuzzCase wrong_media() {
    static const char* const types[] = {"text/plain",        "",     "application/x-www-form-urlencoded",
                                        "application/jsonx", "json", "application/xml"};
    FuzzCase c = named("wrong media types");
    c.path = any_route();
    c.body = R"({"command":"add_tag","payload":{"name":"x"}})";
    if (pick(3) == 0) {
      c.headers.emplace("Content-Encoding", pick(2) == 0 ? "gzip" : "deflate");
      c.reply = "Compressed request bodies are not accepted";
    } else {
      c.content_type = one_of(types);
      c.reply = "Expected request with `Content-Type: application/json`";
    }
    c.status = 415;
    return signed_in(c);
  }

  std::mt19937 rng_;
  std::string token_;
  std::vector<const CommandEntry*> with_params_;
};

// A request whose body the server refuses unread (over the limit, or in chunks), over a bare
// connection (support/raw_connection.h: exchange_until_closed).
testing::RawReply exchange_unread(uint16_t port, const FuzzCase& c) {
  std::string request = "POST " + c.path + " HTTP/1.1\r\nHost: x\r\n";
  if (!c.content_type.empty()) request += "Content-Type: " + c.content_type + "\r\n";
  for (const auto& [name, value] : c.headers) request += name + ": " + value + "\r\n";
  if (c.chunked) {
    char length[32];
    std::snprintf(length, sizeof length, "%zx\r\n", c.body.size());
    request += "Transfer-Encoding: chunked\r\n\r\n" + std::string(length) + c.body + "\r\n0\r\n\r\n";
  } else {
    request += "Content-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" + c.body;
  }
  return testing::exchange_until_closed(port, request);
}

class LanFuzzTest : public testing::BookTest {
 protected:
  void TearDown() override {
    if (server_) server_->stop();
    if (serving_.joinable()) serving_.join();
  }

  void start() { ASSERT_EQ(testing::start_loopback_server(app_, {}, server_, serving_), ""); }

  std::unique_ptr<httplib::Client> client() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    c->set_connection_timeout(5);
    c->set_read_timeout(20);
    c->set_write_timeout(20);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    return c;
  }

  // The book as its file holds it, with the write-ahead log folded in first.
  std::string book_bytes() {
    {
      auto db = app_.lock_db();
      db->execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    return testing::read_text_file(home_.app_dir() / "varqesh.db");
  }

  std::unique_ptr<LanServer> server_;
  std::thread serving_;
};

TEST_F(LanFuzzTest, MalformedRequestsGetTheirDocumentedAnswersAndChangeNothing) {
  testing::add_user_row(conn(), "admin2", {testing::kAdminRole});
  start();
  std::string token;
  {
    auto r = client()->Post("/api/auth/login", R"({"username":"admin2","password":"pass word"})", "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    token = Json::parse(r->body)["data"]["token"].get<std::string>();
  }
  const std::string before = book_bytes();
  ASSERT_FALSE(before.empty());

  std::mutex mutex;
  std::map<std::string, int> sent;
  std::vector<std::string> faults;
  std::atomic<int> next{0}, served_refusals{0};
  const auto deadline = Clock::now() + kTimeLimit;
  const uint32_t seed = std::random_device{}();
  std::vector<std::thread> clients;
  for (int k = 0; k < kClients; ++k) {
    clients.emplace_back([&, k] {
      Generator gen(seed + static_cast<uint32_t>(k), token);
      auto http = client();
      for (int i = next++; i < kRequests && Clock::now() < deadline; i = next++) {
        const FuzzCase c = gen.next(i);
        httplib::Request req;
        req.method = "POST";
        req.path = c.path;
        req.headers = c.headers;
        if (!c.content_type.empty()) req.headers.emplace("Content-Type", c.content_type);
        req.body = c.body;
        std::string fault;
        if (c.chunked || c.body.size() > kMaxBodyBytes) {
          const testing::RawReply reply = exchange_unread(server_->port(), c);
          if (reply.status != c.status) {
            fault = "status " + std::to_string(reply.status) + " instead of " + std::to_string(c.status);
          } else if (reply.body != c.reply) {
            fault = "the reply " + reply.body.substr(0, 300);
          }
          std::lock_guard<std::mutex> lock(mutex);
          ++sent[c.kind];
          if (!fault.empty() && faults.size() < 20) faults.push_back(c.kind + " (" + c.path + "): " + fault);
          continue;
        }
        const auto result = http->send(req);
        if (!result) {
          fault = "no reply: " + httplib::to_string(result.error());
        } else if (result->status != c.status) {
          fault = "status " + std::to_string(result->status) + " instead of " + std::to_string(c.status);
        } else if (!c.command.empty()) {
          const Json body = Json::parse(result->body, nullptr, false);
          const std::string error =
              body.is_object() && body.value("success", true) == false ? body.value("error", "") : "";
          if (error.rfind(c.param_prefix, 0) == 0) {
            ++served_refusals;
          } else {
            fault = "the command's reply " + result->body.substr(0, 300);
          }
        } else if (!c.reply.empty() ? result->body != c.reply : result->body.rfind(c.reply_prefix, 0) != 0) {
          fault = "the reply " + result->body.substr(0, 300);
        }
        std::lock_guard<std::mutex> lock(mutex);
        ++sent[c.kind];
        if (!fault.empty() && faults.size() < 20) {
          const std::string shown = Json(c.body.substr(0, 200)).dump(-1, ' ', true, Json::error_handler_t::replace);
          faults.push_back(c.kind + " (" + c.path + ", body " + shown + "): " + fault);
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();

  int total = 0;
  std::string counts;
  for (const auto& [kind, n] : sent) {
    total += n;
    counts += " " + kind + " " + std::to_string(n) + ",";
  }
  for (const std::string& f : faults) ADD_FAILURE() << f;
  EXPECT_EQ(total, kRequests) << "the requests did not all go out within the time limit (seed " << seed << ")";
  EXPECT_TRUE(faults.empty()) << "seed " << seed;
  // The server goes on: health answers, and no request made a session.
  auto health = client()->Get("/api/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(server_->session_count(), 1u);
  EXPECT_TRUE(book_bytes() == before) << "the book changed";
  reliability::report_count("[LAN fuzz] " + std::to_string(total) + " malformed requests answered as documented (" +
                            counts.substr(1, counts.size() - 2) +
                            "); command parameters refused by the dispatch: " + std::to_string(served_refusals.load()));
}

}  // namespace
}  // namespace varqesh
