// The setup routine: what runs once at start-up, after the window exists and before the page's first
// command is answered.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "server/lan_server.h"

namespace varqesh {

class AppHandle;

using LanServerStarter = std::function<void(AppHandle&, uint16_t)>;

// Runs the start-up steps in order: the book (open, migrate, register the
// shared state), the attachments folder with the clean-up of stale temporary attachments, the
// removal of what cut-off backups and restores left, and the LAN server in server mode (through
// `start_lan`, server/lan_server.h by default). Throws AppError when the book cannot be opened (the
// later steps then do not run), and whatever `start_lan` throws when the server's thread cannot be
// started.
void setup_app(AppHandle& app, const LanServerStarter& start_lan = &start_lan_server);

// The program's end, before `main` returns, once the page can send no more commands: the start-up's
// LAN server stops (no new connection; the turns under way finish; its threads are joined), then the
// command pool (commands still queued are dropped with their answers; running ones finish; every
// worker is joined). After it no thread of the program runs a command, so the static tables and the
// book that commands use can be destroyed. Safe to call more than once.
void stop_running_commands();

}  // namespace varqesh
