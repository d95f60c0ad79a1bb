// The setup routine and its steps.
#include "main/setup.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/book.h"
#include "areas/attachments/attachments.h"
#include "areas/backup/backup.h"
#include "db/location.h"
#include "dispatch/worker_pool.h"
#include "util/error.h"
#include "util/files.h"
#include "util/text.h"

namespace varqesh {

namespace {

// The default content: compact, no line end.
constexpr const char* kDefaultPreferences = R"({"printing":{"print_header_footer":false}})";

bool read_whole_file(const std::filesystem::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  out = buffer.str();
  return true;
}

}  // namespace

void apply_printing_preferences(const std::filesystem::path& app_folder) {
  namespace fs = std::filesystem;
  const fs::path candidates[] = {
      app_folder / "Default" / "Preferences",
      app_folder / "webview2-data" / "Default" / "Preferences",
      app_folder / "WebView2" / "Default" / "Preferences",
      app_folder / "EBWebView" / "Default" / "Preferences",
  };
  for (const fs::path& candidate : candidates) {
    if (!entry_exists(candidate)) continue;
    std::string text;
    if (!read_whole_file(candidate, text) || !is_valid_utf8(text)) return;
    // A plain (sorted) json object: written back, its members come out in ascending byte order.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return;
    if (doc.is_object()) {
      auto printing = doc.find("printing");
      if (printing != doc.end() && printing->is_object()) {
        auto flag = printing->find("print_header_footer");
        if (flag != printing->end() && flag->is_boolean() && !flag->get<bool>()) return;
      }
      if (!doc.contains("printing")) doc["printing"] = nlohmann::json::object();
      nlohmann::json& member = doc["printing"];
      if (member.is_object()) member["print_header_footer"] = false;
    }
    try {
      write_file_atomically(candidate, doc.dump());
    } catch (const std::exception&) {
    }
    return;
  }
  std::error_code ec;
  fs::create_directories(candidates[0].parent_path(), ec);
  if (ec) return;
  try {
    write_file_atomically(candidates[0], kDefaultPreferences);
  } catch (const std::exception&) {
  }
}

void setup_app(AppHandle& app, const LanServerStarter& start_lan) {
  try {
    apply_printing_preferences(app_data_dir());
  } catch (const std::exception&) {
    // No application folder: the step is skipped; the database step reports the folder's failure.
  }

  install_database_state(app);

  try {
    const std::filesystem::path dir = attachments_dir(app);
    cleanup_orphan_attachments(app, dir);
    // What a kill cut off: copies whose rows went while a backup was packing them, or just before
    // their removal.
    remove_waiting_attachment_copies(app);
  } catch (const std::exception& e) {
    std::cerr << "[Attachments] cleanup failed: " << e.what() << std::endl;
  }

  try {
    remove_cut_off_backups_and_restores(app);
  } catch (const std::exception& e) {
    std::cerr << "[Backup] cleanup failed: " << e.what() << std::endl;
  }

  if (read_network_mode(app) == "server") {
    const uint16_t port = read_server_port(app);
    start_lan(app, port);
    std::cout << "[Server] Network mode is 'server', starting HTTP server on port " << port << std::endl;
  }
}

void stop_running_commands() {
  // The server first: its turns run commands on its own threads, never through the pool.
  stop_lan_server();
  WorkerPool::commands().shutdown();
}

}  // namespace varqesh
