// The page's files as the program carries them: a table of (path, Brotli stream) pairs built into the
// binary, and the one request handler that both the window's custom scheme and the test page host use.
// Nothing here touches GTK.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varqesh::desktop {

// One stored file. `path` is ASCII, begins with "/"; `data` is a raw Brotli stream of the file.
// Two paths may share one stream.
struct PageFile {
  std::string_view path;
  const unsigned char* data;
  std::size_t size;
};

struct PageFileTable {
  const PageFile* files;
  std::size_t count;
};

// The table generated from the page build at compile time.
const PageFileTable& embedded_page_files();

// Unpacks one Brotli stream; nothing when the stream is damaged.
std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size);

// The unpacked bytes stored under exactly `key` (a table key such as "/index.html"), or nothing.
std::optional<std::string> lookup_page_file(const PageFileTable& table, std::string_view key);

// A path in the form of the table's keys: split at "/" and "\", empty and "." parts dropped, joined
// with "/" behind a leading "/".
std::string page_table_key(std::string_view path);

struct PageResponse {
  std::string path;          // the table key that was served
  std::string bytes;         // the file exactly as stored (unpacked)
  std::string content_type;  // from the served file's extension
};

// Answers a request path from the web view: trailing "/" dropped, percent-decoded, empty means
// "index.html"; then the file itself, the path + ".html", the path + "/index.html", else the page
// itself, so every route of the page loads the page. Nothing only when no "index.html" is stored.
std::optional<PageResponse> serve_page_request(const PageFileTable& table, std::string_view request_path);

// The content type that goes with a file name's extension.
std::string content_type_for(std::string_view path);

}  // namespace varqesh::desktop
