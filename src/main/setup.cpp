// The setup routine and its steps.
#include "main/setup.h"

#include <iostream>

#include "app/app.h"
#include "app/book.h"
#include "areas/attachments/attachments.h"
#include "areas/backup/backup.h"
#include "dispatch/worker_pool.h"

namespace varqesh {

void setup_app(AppHandle& app, const LanServerStarter& start_lan) {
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
