// The LAN server of a test's book on 127.0.0.1 at a free port, and waiting for a condition the
// server's threads bring about.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "server/lan_server.h"

namespace varqesh::testing {

// Binds a server of `app` on 127.0.0.1 at a free port (the options' host and port are set here) and
// serves it on `serving`. Answers the bind's error, empty when it serves.
inline std::string start_loopback_server(AppHandle& app, LanServerOptions options, std::unique_ptr<LanServer>& server,
                                         std::thread& serving) {
  options.host = "127.0.0.1";
  options.port = 0;
  server = std::make_unique<LanServer>(app, std::move(options));
  std::string error;
  if (!server->bind(error)) return error.empty() ? std::string("the server did not bind") : error;
  serving = std::thread([s = server.get()] { s->serve(); });
  return {};
}

// Waits, in short steps and at most `limit`, until `ready` holds.
inline bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace varqesh::testing
