// The page script of the window and of the test page host: one text but for the transport, and the
// page host's document carries it in front of the page's own scripts.
#include <gtest/gtest.h>

#include <string>

#include "desktop/page_files.h"
#include "desktop/page_scripts.h"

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

}  // namespace
}  // namespace varqesh::desktop
