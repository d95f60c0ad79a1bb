// Serving the embedded page: path clean-up, the lookup with its fallbacks, Brotli unpacking and the
// content types. The files are unpacked again on every request; nothing is cached.
#include "desktop/page_files.h"

#include <brotli/decode.h>

#include <array>
#include <cstdint>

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
  for (std::size_t i = 0; i < table.count; ++i) {
    if (table.files[i].path == key) return brotli_decompress(table.files[i].data, table.files[i].size);
  }
  return std::nullopt;
}

std::string content_type_for(std::string_view path) {
  struct Kind {
    std::string_view ext, type;
  };
  static constexpr Kind kKinds[] = {
      {".html", "text/html"},        {".htm", "text/html"},       {".js", "text/javascript"},
      {".mjs", "text/javascript"},   {".css", "text/css"},        {".png", "image/png"},
      {".ttf", "font/ttf"},          {".woff2", "font/woff2"},    {".woff", "font/woff"},
      {".otf", "font/otf"},          {".svg", "image/svg+xml"},   {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},     {".webp", "image/webp"},
      {".gif", "image/gif"},         {".json", "application/json"}, {".map", "application/json"},
      {".wasm", "application/wasm"}, {".txt", "text/plain"},
  };
  for (const Kind& k : kKinds) {
    if (ends_with(path, k.ext)) return std::string(k.type);
  }
  return "application/octet-stream";
}

std::optional<PageResponse> serve_page_request(const PageFileTable& table, std::string_view request_path) {
  std::string_view raw = request_path;
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  // Every byte that is not part of a well-formed character becomes U+FFFD, so the key is valid text.
  std::string path = replace_invalid_utf8(percent_decode(raw), Utf8Replacement::EachByte);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  const std::string candidates[] = {page_table_key(path), page_table_key(path + ".html"),
                                    page_table_key(path + "/index.html"), page_table_key("index.html")};
  for (const std::string& key : candidates) {
    if (auto bytes = lookup_page_file(table, key)) {
      return PageResponse{key, std::move(*bytes), content_type_for(key)};
    }
  }
  return std::nullopt;
}

}  // namespace varqesh::desktop
