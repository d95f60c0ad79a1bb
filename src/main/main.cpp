// The program's entry: the window with the page, the setup routine on the main loop's first turn,
// and every command of the page through the dispatcher. The process ends with 0 when the window is
// gone (or through force_exit), and with 101 when start-up fails.
#include <exception>
#include <iostream>

#include "app/app.h"
#include "desktop/shell.h"
#include "main/setup.h"
#include "util/crash_report.h"

int main(int argc, char** argv) {
  varqesh::install_crash_report("varqesh");
  try {
    static varqesh::AppHandle app;
    return varqesh::desktop::run_desktop_shell(argc, argv, app, [] { varqesh::setup_app(app); });
  } catch (const std::exception& e) {
    std::cerr << "[Setup] running the application failed: " << e.what() << std::endl;
    return 101;
  }
}
