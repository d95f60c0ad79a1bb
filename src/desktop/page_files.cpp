// Serving the embedded page: path clean-up, the lookup with its fallbacks, Brotli unpacking and the
// content types. serve_page_request unpacks the file again on every request (the page host serves with
// it); the window serves from a PageFileCache instead, which unpacks each file once, when first asked
// for, and keeps it for the life of the process. At the window's start a thread of its own unpacks
// index.html and the files it loads first (the entry script, the style sheet, the preloaded fonts) into
// that cache well before the web process asks for them, so that when the page waits for them the main
// thread only hands the kept bytes over. The program's own table and its cache are in embedded_page.cpp.
#include "desktop/page_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

#include "util/utf8.h"

namespace varqesh::desktop {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = hex_value(in[i + 1]);
      const int lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The table keys a request path is answered from, in order: trailing "/" dropped, percent-decoded,
// empty means "index.html"; then the file itself, the path + ".html", the path + "/index.html", and the
// page itself.
std::array<std::string, 4> request_candidates(std::string_view request_path) {
  std::string_view raw = request_path;
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  // Every byte that is not part of a well-formed character becomes U+FFFD, so the key is valid text.
  std::string path = replace_invalid_utf8(percent_decode(raw), Utf8Replacement::EachByte);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  return {page_table_key(path), page_table_key(path + ".html"), page_table_key(path + "/index.html"),
          page_table_key("index.html")};
}

// The index of the first file stored under exactly `key`, or the table's count.
std::size_t index_of(const PageFileTable& table, std::string_view key) {
  std::size_t i = 0;
  while (i < table.count && table.files[i].path != key) ++i;
  return i;
}

}  // namespace

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  std::array<uint8_t, 65536> buffer{};
  const uint8_t* next_in = data;
  std::size_t avail_in = size;
  BrotliDecoderResult result;
  do {
    uint8_t* next_out = buffer.data();
    std::size_t avail_out = buffer.size();
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // Trailing bytes after the stream's end count as damage too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

std::string page_table_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    start = end + 1;
  }
  return key.empty() ? std::string("/") : key;
}

std::optional<std::string> lookup_page_file(const PageFileTable& table, std::string_view key) {
  const std::size_t i = index_of(table, key);
  if (i == table.count) return std::nullopt;
  return brotli_decompress(table.files[i].data, table.files[i].size);
}

std::string content_type_for(std::string_view path) {
  struct Kind {
    std::string_view ext, type;
  };
  static constexpr Kind kKinds[] = {
      {".html", "text/html"},        {".htm", "text/html"},         {".js", "text/javascript"},
      {".mjs", "text/javascript"},   {".css", "text/css"},          {".png", "image/png"},
      {".ttf", "font/ttf"},          {".woff2", "font/woff2"},      {".woff", "font/woff"},
      {".otf", "font/otf"},          {".svg", "image/svg+xml"},     {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},       {".webp", "image/webp"},
      {".gif", "image/gif"},         {".json", "application/json"}, {".map", "application/json"},
      {".wasm", "application/wasm"}, {".txt", "text/plain"},
  };
  for (const Kind& k : kKinds) {
    if (ends_with(path, k.ext)) return std::string(k.type);
  }
  return "application/octet-stream";
}

std::optional<PageResponse> serve_page_request(const PageFileTable& table, std::string_view request_path) {
  for (const std::string& key : request_candidates(request_path)) {
    if (auto bytes = lookup_page_file(table, key)) {
      return PageResponse{key, std::move(*bytes), content_type_for(key)};
    }
  }
  return std::nullopt;
}

std::vector<std::string> first_screen_files(std::string_view html) {
  static constexpr std::string_view kAttributes[] = {"src=", "href="};
  static constexpr std::string_view kSpace = " \t\n\r\f";
  std::vector<std::string> names;
  for (std::size_t i = 1; i < html.size(); ++i) {
    // An attribute name stands after white space: "data-src=" is no "src=".
    if (kSpace.find(html[i - 1]) == std::string_view::npos) continue;
    for (std::string_view attribute : kAttributes) {
      if (html.substr(i, attribute.size()) != attribute) continue;
      const std::size_t open = i + attribute.size();
      if (open >= html.size() || (html[open] != '"' && html[open] != '\'')) break;
      const std::size_t close = html.find(html[open], open + 1);
      if (close == std::string_view::npos) return names;
      std::string_view value = html.substr(open + 1, close - open - 1);
      value = value.substr(0, value.find_first_of("?#"));
      if (value.starts_with("/assets/") && std::find(names.begin(), names.end(), value) == names.end()) {
        names.emplace_back(value);
      }
      i = close;
      break;
    }
  }
  return names;
}

struct PageFileCache::Slot {
  std::once_flag once;
  std::optional<std::string> bytes;  // set once, inside `once`; nothing for a damaged stream
};

PageFileCache::PageFileCache(const PageFileTable& table)
    : table_(table), slots_(std::make_unique<Slot[]>(table.count)) {}

PageFileCache::~PageFileCache() = default;

const std::optional<std::string>& PageFileCache::unpacked(std::size_t i) {
  Slot& slot = slots_[i];
  // call_once lets one thread unpack while any other that asks meanwhile waits, and its end happens
  // before every later read of `bytes`, which never changes again.
  std::call_once(slot.once, [&] {
    slot.bytes = brotli_decompress(table_.files[i].data, table_.files[i].size);
    ++unpacks_;
  });
  return slot.bytes;
}

std::optional<std::string_view> PageFileCache::file(std::string_view key) {
  const std::size_t i = index_of(table_, key);
  if (i == table_.count) return std::nullopt;
  const std::optional<std::string>& bytes = unpacked(i);
  if (!bytes) return std::nullopt;
  return std::string_view(*bytes);
}

std::optional<KeptPageResponse> PageFileCache::serve(std::string_view request_path) {
  for (const std::string& key : request_candidates(request_path)) {
    const std::size_t i = index_of(table_, key);
    if (i == table_.count) continue;
    if (const std::optional<std::string>& bytes = unpacked(i)) {
      return KeptPageResponse{table_.files[i].path, *bytes, content_type_for(key)};
    }
  }
  return std::nullopt;
}

std::vector<std::string> PageFileCache::warm_up_first_screen() {
  std::vector<std::string> kept;
  const std::optional<std::string_view> index = file("/index.html");
  if (!index) return kept;
  kept.emplace_back("/index.html");
  for (const std::string& name : first_screen_files(*index)) {
    // The key the request for this name is answered from when the file is stored.
    std::string key = std::move(request_candidates(name)[0]);
    if (file(key)) kept.push_back(std::move(key));
  }
  return kept;
}

}  // namespace varqesh::desktop
