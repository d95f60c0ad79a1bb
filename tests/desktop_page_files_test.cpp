// The page request handler over a small table of packed files: the path clean-up, the fallbacks that
// let every route load the page, shared streams and content types; the window's cache of unpacked
// files, which answers as the handler does, and its warm-up of the files an index document loads first.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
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

// An index document as the page build writes one: the entry script, the style sheet and a preloaded
// font, besides an icon outside /assets/ and a name the table does not hold.
const std::string kFirstScreenIndex =
    "<!doctype html><html><head>\n"
    "  <link rel=\"icon\" href=\"/logo.svg\" />\n"
    "  <script type=\"module\" crossorigin src=\"/assets/app.js\"></script>\n"
    "  <link rel=\"stylesheet\" crossorigin href=\"/assets/app.css\">\n"
    "  <link rel=\"preload\" href=\"/assets/fonts/Vazirmatn%20FD.ttf\" as=\"font\" crossorigin=\"\">\n"
    "  <link rel=\"modulepreload\" href=\"/assets/gone.js\">\n"
    "</head><body><div id=\"root\"></div></body></html>";

class PageTable {
 public:
  explicit PageTable(const std::string& index = kIndex) {
    index_ = pack(index);
    script_ = pack("export const x = 1;\n");
    style_ = pack("body { direction: rtl; }");
    font_ = pack(std::string("\0\1\0\0font", 8));
    logo_ = pack("\x89PNG logo");
    sub_ = pack("<p>sub</p>");
    damaged_ = {0x1b, 0x03, 0x00, 0x00};
    files_ = {
        {"/index.html", index_.data(), index_.size()},
        {"/assets/app.js", script_.data(), script_.size()},
        {"/assets/app.css", style_.data(), style_.size()},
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
  std::vector<unsigned char> index_, script_, style_, font_, logo_, sub_, damaged_;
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
      {"/index", "/index.html", "text/html"},     // the ".html" step
      {"/settings", "/index.html", "text/html"},  // a route of the page
      {"/expenses/12/edit", "/index.html", "text/html"},
      {"/assets/", "/index.html", "text/html"},  // trailing "/" dropped, no file "/assets"
      {"/assets/app.js", "/assets/app.js", "text/javascript"},
      {"/assets/app.js/", "/assets/app.js", "text/javascript"},
      {"/assets//./app.js", "/assets/app.js", "text/javascript"},
      {"\\assets\\app.js", "/assets/app.js", "text/javascript"},
      {"/assets/fonts/Vazirmatn%20FD.ttf", "/assets/fonts/Vazirmatn FD.ttf", "font/ttf"},
      {"/assets/fonts/Vazirmatn%2", "/index.html", "text/html"},  // a cut escape stays as it is
      {"/guide", "/guide/index.html", "text/html"},               // the "/index.html" step
      {"/../index.html", "/index.html", "text/html"},             // ".." names no stored file: the page itself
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
      {"index.html", "/index.html"}, {"//a///b/", "/a/b"}, {"./a/./b", "/a/b"}, {"a\\b", "/a/b"}, {"", "/"},
      {"a/../b", "/a/../b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(page_table_key(in), out) << in;
}

TEST(DesktopPageFileCache, AnswersByteForByteWhatTheRequestHandlerAnswers) {
  const PageTable t;
  const PageFileTable tables[] = {t.table(), t.without_index()};
  // A route is the page itself, or nothing without a stored page; a damaged stream falls through as
  // before.
  const char* const requests[] = {
      "/",      "/assets/app.js", "/assets/fonts/Vazirmatn%20FD.ttf", "/assets/Logo-B9KV.png", "/settings", "/guide",
      "/index", "/broken.js"};
  for (const PageFileTable& table : tables) {
    PageFileCache cache(table);
    for (const char* request : requests) {
      SCOPED_TRACE(std::string(request) + (table.count == t.table().count ? "" : " (no index)"));
      const auto expected = serve_page_request(table, request);
      const auto kept = cache.serve(request);
      ASSERT_EQ(kept.has_value(), expected.has_value());
      if (!expected) continue;
      EXPECT_EQ(kept->path, expected->path);
      EXPECT_EQ(kept->bytes, expected->bytes);
      EXPECT_EQ(kept->content_type, expected->content_type);
    }
  }
  PageFileCache cache(t.without_index());
  EXPECT_FALSE(cache.serve("/settings").has_value());
  EXPECT_FALSE(cache.file("/index.html").has_value());
}

TEST(DesktopPageFileCache, EachFileIsUnpackedOnceAndKept) {
  const PageTable t;
  PageFileCache cache(t.table());
  const auto first = cache.serve("/assets/app.js");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(cache.unpack_count(), 1u);
  // Asked again, by another spelling of its path or by its key: the same kept bytes, not unpacked again.
  for (const char* request : {"/assets/app.js", "\\assets\\app.js", "/assets//./app.js/"}) {
    SCOPED_TRACE(request);
    const auto again = cache.serve(request);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->bytes.data(), first->bytes.data());
  }
  EXPECT_EQ(cache.file("/assets/app.js")->data(), first->bytes.data());
  EXPECT_EQ(cache.unpack_count(), 1u);

  // A damaged stream answers nothing, and is not tried again; a route falls back to the page.
  EXPECT_FALSE(cache.file("/broken.js").has_value());
  EXPECT_FALSE(cache.file("/broken.js").has_value());
  EXPECT_EQ(cache.unpack_count(), 2u);
  EXPECT_EQ(cache.serve("/broken.js")->path, "/index.html");
  EXPECT_EQ(cache.serve("/settings")->bytes.data(), cache.serve("/")->bytes.data());
  EXPECT_EQ(cache.unpack_count(), 3u);
}

TEST(DesktopPageFileCache, WarmUpKeepsTheFilesTheIndexNamesAndSkipsWhatIsNotStored) {
  const PageTable t(kFirstScreenIndex);
  PageFileCache cache(t.table());
  const std::vector<std::string> kept = cache.warm_up_first_screen();
  EXPECT_EQ(kept, (std::vector<std::string>{"/index.html", "/assets/app.js", "/assets/app.css",
                                            "/assets/fonts/Vazirmatn FD.ttf"}));
  EXPECT_EQ(cache.unpack_count(), 4u);
  // The window's first requests are then answered from what was kept, without unpacking anything.
  for (const char* request : {"/", "/assets/app.js", "/assets/app.css", "/assets/fonts/Vazirmatn%20FD.ttf"}) {
    SCOPED_TRACE(request);
    const auto response = cache.serve(request);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->bytes, serve_page_request(t.table(), request)->bytes);
  }
  EXPECT_EQ(cache.unpack_count(), 4u);

  PageFileCache without_index(t.without_index());
  EXPECT_TRUE(without_index.warm_up_first_screen().empty());
}

TEST(DesktopPageFileCache, RequestsDuringTheWarmUpShareItsUnpacking) {
  const PageTable t(kFirstScreenIndex);
  PageFileCache cache(t.table());
  const char* const requests[] = {"/", "/assets/app.js", "/assets/app.css", "/assets/fonts/Vazirmatn%20FD.ttf"};
  std::vector<std::string_view> served[2];
  std::thread warm_up([&] { cache.warm_up_first_screen(); });
  std::vector<std::thread> clients;
  for (auto& answers : served) {
    clients.emplace_back([&] {
      for (const char* request : requests) answers.push_back(cache.serve(request)->bytes);
    });
  }
  warm_up.join();
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(cache.unpack_count(), 4u);
  for (std::size_t i = 0; i < std::size(requests); ++i) {
    SCOPED_TRACE(requests[i]);
    EXPECT_EQ(served[0][i].data(), served[1][i].data());
    EXPECT_EQ(served[0][i], serve_page_request(t.table(), requests[i])->bytes);
  }
}

TEST(DesktopPageFiles, FirstScreenFilesAreTheAssetsAnIndexLoads) {
  using Names = std::vector<std::string>;
  const std::pair<std::string, Names> cases[] = {
      {kFirstScreenIndex, {"/assets/app.js", "/assets/app.css", "/assets/fonts/Vazirmatn%20FD.ttf", "/assets/gone.js"}},
      {"<script src='/assets/a.js'></script>", {"/assets/a.js"}},
      {"<script\nsrc=\"/assets/a.js?v=2#x\"></script> <link href=\"/assets/a.js\">", {"/assets/a.js"}},
      {"<img data-src=\"/assets/lazy.png\"> <a href=\"https://example.com/assets/x.js\">", {}},
      {"<link href=\"/logo.svg\"> <link href=/assets/bare.css>", {}},
      {"<script src=\"/assets/cut.js></script>", {}},
      {"", {}},
  };
  for (const auto& [html, names] : cases) EXPECT_EQ(first_screen_files(html), names) << html;
}

}  // namespace
}  // namespace varqesh::desktop
