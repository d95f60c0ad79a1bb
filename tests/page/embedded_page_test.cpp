// The program's own page, packed from the page build (ui/dist): its index is stored, the files that
// index loads first are found by the warm-up, and the page host puts its script in front of the page's
// own. Built only where there is a page build, apart from the unit tests, which need none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/page_files.h"
#include "desktop/page_scripts.h"

namespace varqesh::desktop {
namespace {

TEST(DesktopPageFiles, EmbeddedPageHasAnIndex) {
  // The program's own table, packed from the page build.
  auto page = lookup_page_file(embedded_page_files(), "/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(page->find("<html"), std::string::npos);
}

TEST(DesktopPageFiles, EmbeddedIndexFilesAreAllStoredAndKeptByTheWarmUp) {
  // The names the page build wrote into its index.html are the table's keys, so the warm-up finds each.
  const auto index = lookup_page_file(embedded_page_files(), "/index.html");
  ASSERT_TRUE(index.has_value());
  const std::vector<std::string> names = first_screen_files(*index);
  const std::vector<std::string> kept = embedded_page_cache().warm_up_first_screen();
  EXPECT_EQ(kept.size(), names.size() + 1);
  auto kept_one_ending = [&](std::string_view ext) {
    return std::any_of(kept.begin(), kept.end(), [&](const std::string& k) { return k.ends_with(ext); });
  };
  EXPECT_TRUE(kept_one_ending(".js"));
  EXPECT_TRUE(kept_one_ending(".css"));
}

TEST(PageHostScript, TheServedPageRunsItBeforeAnyScriptOfItsOwn) {
  auto page = serve_page_request(embedded_page_files(), "/cashflow");
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->path, "/index.html");
  const std::string served = with_page_host_script(page->bytes);
  const std::string tag = "<script>" + page_script(BridgeTransport::page_host_fetch) + "</script>";
  const std::size_t at = served.find(tag);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(served.find("<script"), at);
  EXPECT_EQ(served.find(tag, at + tag.size()), std::string::npos);  // once
  EXPECT_LT(served.find("<head"), at);
}

}  // namespace
}  // namespace varqesh::desktop
