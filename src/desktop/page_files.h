// The page's files as the program carries them: a table of (path, Brotli stream) pairs built into the
// binary, the one request handler that both the window's custom scheme and the test page host use, and
// the window's cache of unpacked files with its warm-up of the first screen's files. Nothing here
// touches GTK.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The files an index document loads first: each `src="/assets/…"` and `href="/assets/…"` attribute
// value (the entry script, the style sheet, the preloaded fonts), query and fragment cut off, in the
// document's order, each once.
std::vector<std::string> first_screen_files(std::string_view index_html);

// serve_page_request's answer from a PageFileCache: `path` and `bytes` stay valid as long as the cache.
struct KeptPageResponse {
  std::string_view path;     // the table key that was served
  std::string_view bytes;    // the file exactly as stored (unpacked), as the cache keeps it
  std::string content_type;  // from the served file's extension
};

// The files of one table, each unpacked at most once, when first asked for, and then kept as long as the
// cache lives; only what was asked for is kept. Safe to use from several threads at once: a thread that
// asks for a file another thread is unpacking waits for that one unpacking. A damaged stream is kept as
// nothing and never tried again.
class PageFileCache {
 public:
  explicit PageFileCache(const PageFileTable& table);
  ~PageFileCache();
  PageFileCache(const PageFileCache&) = delete;
  PageFileCache& operator=(const PageFileCache&) = delete;

  // The kept bytes stored under exactly `key` (as lookup_page_file), or nothing.
  std::optional<std::string_view> file(std::string_view key);

  // Answers a request path exactly as serve_page_request does over the same table, from the kept bytes.
  std::optional<KeptPageResponse> serve(std::string_view request_path);

  // Unpacks "/index.html" and the files that first_screen_files finds in it, ahead of their requests.
  // Gives the keys now kept, "/index.html" first; a name that is not stored is left out.
  std::vector<std::string> warm_up_first_screen();

  // How many streams this cache has unpacked so far.
  std::size_t unpack_count() const { return unpacks_.load(); }

 private:
  struct Slot;
  // The bytes of the table's file `i`, unpacked now when this is the first time they are asked for.
  const std::optional<std::string>& unpacked(std::size_t i);

  PageFileTable table_;
  std::unique_ptr<Slot[]> slots_;  // one for each of the table's files, in the table's order
  std::atomic<std::size_t> unpacks_{0};
};

// The window's cache of the embedded table. Made on first use and never destroyed, so the bytes it
// gives out stay valid for the life of the process (past any request, and past a warm-up thread that is
// still running when the program ends).
PageFileCache& embedded_page_cache();

// Starts embedded_page_cache().warm_up_first_screen() on a thread of its own and returns at once. When
// no thread can be started, nothing is unpacked ahead and each request unpacks its own file.
void start_embedded_page_warm_up();

}  // namespace varqesh::desktop
