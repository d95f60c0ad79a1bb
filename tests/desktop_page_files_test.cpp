// The page request handler over a small table of packed files: the path clean-up, the fallbacks that
// let every route load the page, shared streams and content types.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/page_files.h"

namespace varqesh::desktop {
namespace {

std::vector<unsigned char> pack(const std::string& data) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const uint8_t*>(data.data()), &size, out.data()));
  out.resize(size);
  return out;
}

const std::string kIndex = "<!doctype html><html lang=\"fa\" dir=\"rtl\"><head><title>page</title></head></html>";

class PageTable {
 public:
  PageTable() {
    index_ = pack(kIndex);
    script_ = pack("export const x = 1;\n");
    font_ = pack(std::string("\0\1\0\0font", 8));
    logo_ = pack("\x89PNG logo");
    sub_ = pack("<p>sub</p>");
    damaged_ = {0x1b, 0x03, 0x00, 0x00};
    files_ = {
        {"/index.html", index_.data(), index_.size()},
        {"/assets/app.js", script_.data(), script_.size()},
        {"/assets/fonts/Vazirmatn FD.ttf", font_.data(), font_.size()},
        {"/assets/Logo.png", logo_.data(), logo_.size()},
        {"/assets/Logo-B9KV.png", logo_.data(), logo_.size()},
        {"/guide/index.html", sub_.data(), sub_.size()},
        {"/broken.js", damaged_.data(), damaged_.size()},
    };
  }
  PageFileTable table() const { return {files_.data(), files_.size()}; }
  PageFileTable without_index() const { return {files_.data() + 1, files_.size() - 1}; }

 private:
  std::vector<unsigned char> index_, script_, font_, logo_, sub_, damaged_;
  std::vector<PageFile> files_;
};

TEST(DesktopPageFiles, RequestsResolveThroughTheFallbacks) {
  const PageTable t;
  struct Case {
    const char* request;
    const char* served;
    const char* type;
  };
  const Case cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},  // the ".html" step
      {"/settings", "/index.html", "text/html"},  // a route of the page
      {"/expenses/12/edit", "/index.html", "text/html"},
      {"/assets/", "/index.html", "text/html"},  // trailing "/" dropped, no file "/assets"
      {"/assets/app.js", "/assets/app.js", "text/javascript"},
      {"/assets/app.js/", "/assets/app.js", "text/javascript"},
      {"/assets//./app.js", "/assets/app.js", "text/javascript"},
      {"\\assets\\app.js", "/assets/app.js", "text/javascript"},
      {"/assets/fonts/Vazirmatn%20FD.ttf", "/assets/fonts/Vazirmatn FD.ttf", "font/ttf"},
      {"/assets/fonts/Vazirmatn%2", "/index.html", "text/html"},  // a cut escape stays as it is
      {"/guide", "/guide/index.html", "text/html"},  // the "/index.html" step
      {"/../index.html", "/index.html", "text/html"},  // ".." names no stored file: the page itself
      {"/%2e%2e/%2e%2e/etc/passwd", "/index.html", "text/html"},
      {"/%FF%FE.js", "/index.html", "text/html"},  // invalid UTF-8 is replaced, then not found
      {"/broken.js", "/index.html", "text/html"},  // a damaged stream is never served
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    auto response = serve_page_request(t.table(), c.request);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->path, c.served);
    EXPECT_EQ(response->content_type, c.type);
  }
}

TEST(DesktopPageFiles, PageIsServedByteForByteAndSharedStreamsGiveEqualFiles) {
  const PageTable t;
  EXPECT_EQ(serve_page_request(t.table(), "/")->bytes, kIndex);
  EXPECT_EQ(serve_page_request(t.table(), "/assets/fonts/Vazirmatn%20FD.ttf")->bytes, std::string("\0\1\0\0font", 8));
  const auto a = lookup_page_file(t.table(), "/assets/Logo.png");
  const auto b = lookup_page_file(t.table(), "/assets/Logo-B9KV.png");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, "\x89PNG logo");
  EXPECT_EQ(*a, *b);
}

TEST(DesktopPageFiles, WithoutAStoredPageAnUnknownPathFails) {
  const PageTable t;
  EXPECT_FALSE(serve_page_request(t.without_index(), "/settings").has_value());
  EXPECT_TRUE(serve_page_request(t.without_index(), "/assets/app.js").has_value());
}

TEST(DesktopPageFiles, TableKeysDropEmptyAndDotParts) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "/index.html"}, {"//a///b/", "/a/b"}, {"./a/./b", "/a/b"},
      {"a\\b", "/a/b"},              {"", "/"},            {"a/../b", "/a/../b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(page_table_key(in), out) << in;
}

TEST(DesktopPageFiles, EmbeddedPageHasAnIndex) {
  // The program's own table, packed from the page build.
  auto page = lookup_page_file(embedded_page_files(), "/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(page->find("<html"), std::string::npos);
}

}  // namespace
}  // namespace varqesh::desktop
