// The program's entry: the window with the page, the setup routine on the main loop's first turn,
// and every command of the page through the dispatcher. The process ends with 0 when the window is
// gone (or through force_exit), and with 101 when start-up fails.
//
// Once the window is gone, `main` leaves only after every command under way has ended and every
// thread that runs commands has been joined (stop_running_commands): the book, the handle and the
// static tables that commands read are destroyed after `main`, and must not go from under a worker
// or the LAN server still answering.
#include <exception>
#include <iostream>

#include "app/app.h"
#include "desktop/shell.h"
#include "main/setup.h"
#include "util/crash_report.h"

int main(int argc, char** argv) {
  varqesh::install_crash_report("varqesh");
  int code = 0;
  try {
    static varqesh::AppHandle app;
    code = varqesh::desktop::run_desktop_shell(argc, argv, app, [] { varqesh::setup_app(app); });
  } catch (const std::exception& e) {
    std::cerr << "[Setup] running the application failed: " << e.what() << std::endl;
    code = 101;
  }
  varqesh::stop_running_commands();
  return code;
}
