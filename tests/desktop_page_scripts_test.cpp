// The page script of the window and of the test page host: one text but for the transport, and the
// page host's document carries it in front of the page's own scripts.
#include <gtest/gtest.h>

#include <string>

#include "desktop/page_files.h"
#include "desktop/page_scripts.h"
#include "util/error.h"

namespace varqesh::desktop {
namespace {

std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(PageScript, WindowAndPageHostDifferOnlyInTheTransport) {
  const auto window = BridgeTransport::window_message_handler;
  const auto host = BridgeTransport::page_host_fetch;
  for (const auto& [from, to] : {std::pair{window, host}, std::pair{host, window}}) {
    std::string script = page_script(from);
    const std::string_view transport = bridge_transport(from);
    ASSERT_EQ(count_of(script, transport), 1u);
    EXPECT_EQ(count_of(script, bridge_transport(to)), 0u);
    script.replace(script.find(transport), transport.size(), bridge_transport(to));
    EXPECT_EQ(script, page_script(to));
  }
}

TEST(PageScript, EachTransportDefinesPostAndNothingReachesNativeCodeAnotherWay) {
  for (const auto transport : {BridgeTransport::window_message_handler, BridgeTransport::page_host_fetch}) {
    const std::string script = page_script(transport);
    const std::string_view own = bridge_transport(transport);
    EXPECT_NE(own.find("var post ="), std::string_view::npos);
    // The shared part reaches native code only through post(): no handler, no fetch of its own.
    std::string shared = script;
    shared.erase(shared.find(own), own.size());
    EXPECT_EQ(count_of(shared, "messageHandlers"), 0u);
    EXPECT_EQ(count_of(shared, "fetch("), 0u);
    // The page host puts the script inline, where "</script" would end it early.
    EXPECT_EQ(count_of(script, "</script"), 0u);
  }
}

TEST(PageHostScript, StandsFirstInTheHead) {
  const std::string tag = "<script>" + page_script(BridgeTransport::page_host_fetch) + "</script>";
  const struct {
    std::string html;
    std::string expected;
  } cases[] = {
      {"<!doctype html><html><head><title>t</title><script type=\"module\" src=\"/a.js\"></script></head></html>",
       "<!doctype html><html><head>" + tag + "<title>t</title><script type=\"module\" src=\"/a.js\"></script></head></html>"},
      {"<html><head lang=\"fa\">\n<meta charset=\"utf-8\"></head></html>",
       "<html><head lang=\"fa\">" + tag + "\n<meta charset=\"utf-8\"></head></html>"},
      // A <header> element is not the head.
      {"<html><header>x</header><head></head></html>", "<html><header>x</header><head>" + tag + "</head></html>"},
      {"<p>no head</p>", tag + "<p>no head</p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_page_host_script(c.html), c.expected) << c.html;
}

TEST(PageHostScript, TheServedPageRunsItBeforeAnyScriptOfItsOwn) {
  auto page = serve_page_request(embedded_page_files(), "/cashflow");
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->path, "/index.html");
  const std::string served = with_page_host_script(page->bytes);
  const std::string tag = "<script>" + page_script(BridgeTransport::page_host_fetch) + "</script>";
  EXPECT_EQ(served.find("<script"), served.find(tag));
  EXPECT_EQ(count_of(served, tag), 1u);
  EXPECT_LT(served.find("<head"), served.find(tag));
}

// The one reading of a bridge message that the window and the page host share: its text is refused
// whole as an invalid message when it is no JSON object with a text "cmd", when it holds a NUL byte
// (the JSON reader would stop there and take the rest for the end of the text), or when it nests
// deeper than kMaxMessageDepth, before any step that recurses runs.
TEST(BridgeMessage, EveryMessageIsReadWholeOrRefused) {
  const auto nested = [](size_t depth) {
    return R"({"cmd":"get_tags","args":{"x":)" + std::string(depth - 2, '[') + std::string(depth - 2, ']') + "}}";
  };
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // empty: read
  };
  const std::string too_deep = "invalid message: nested deeper than " + std::to_string(kMaxMessageDepth) + " levels";
  const std::vector<Case> cases = {
      {"a plain call", R"({"cmd":"get_tags","args":{"a":[1,{"b":null}]},"load":"L1"})", ""},
      {"no arguments", R"({"cmd":"get_tags"})", ""},
      {"a NUL after the object", "{\"cmd\":\"get_tags\",\"args\":{}}\0garbage"s, "invalid message"},
      {"a NUL inside a text", "{\"cmd\":\"get_\0tags\",\"args\":{}}"s, "invalid message"},
      {"a NUL alone", "\0"s, "invalid message"},
      {"an escaped NUL is a character like any other", R"({"cmd":"get_tags","args":{"t":"a\u0000b"}})", ""},
      {"not JSON", "{\"cmd\":", "invalid message"},
      {"no object", R"(["get_tags"])", "invalid message"},
      {"no text cmd", R"({"cmd":1})", "invalid message"},
      {"as deep as allowed", nested(kMaxMessageDepth), ""},
      {"one level deeper", nested(kMaxMessageDepth + 1), too_deep},
      {"140 KB nested 70,000 deep", nested(70000), too_deep},
      {"unclosed brackets count too", "{\"cmd\":\"x\",\"args\":" + std::string(70000, '{'), too_deep},
      {"brackets inside texts do not count",
       R"({"cmd":"get_tags","args":{"t":")" + std::string(1000, '[') + R"(\"{"}})", ""},
  };
  for (const Case& c : cases) {
    try {
      const BridgeMessage m = parse_bridge_message(c.text);
      EXPECT_EQ(c.error, "") << c.what;
      EXPECT_EQ(m.cmd, "get_tags") << c.what;
    } catch (const AppError& e) {
      EXPECT_EQ(e.text(), c.error) << c.what;
    }
  }
  const BridgeMessage m = parse_bridge_message(R"({"cmd":"get_tags","args":{"a":[1]},"load":"L1"})");
  EXPECT_EQ(m.args.dump(), R"({"a":[1]})");
  EXPECT_EQ(m.load, "L1");
  EXPECT_EQ(parse_bridge_message(R"({"cmd":"get_tags"})").args, Json::object());
  EXPECT_EQ(parse_bridge_message(R"({"cmd":"get_tags","load":3})").load, "");
}

}  // namespace
}  // namespace varqesh::desktop
