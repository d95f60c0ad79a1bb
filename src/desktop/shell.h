// The desktop window: a GTK 3 window holding one WebKitGTK web view that shows the embedded page from
// the scheme varqesh://localhost, with the page bridge, the shell's plugin commands behind the page
// permissions, native dialogs, and the close flow. GTK stays inside src/desktop/.
#pragma once

#include <functional>

namespace varqesh {
class AppHandle;
}

namespace varqesh::desktop {

// Environment variables for tests:
//   VARQESH_TEST_OPENER  a file to which every address the program would open with the system is
//                        appended (one a line) instead of opening it.
//   VARQESH_TEST_SCRIPT  a script file run in the page at document end; it may post
//                        {"log": text} (printed as "[Test] text") or {"close": true} (a close request
//                        of the window, as its close button makes) to window.webkit.messageHandlers.varqeshTest.

// Shows the window and runs the main loop until the window is gone; gives the exit code. `setup` runs
// once on the loop's first turn, after the window exists and before any command of the page is
// answered; when it throws, its text goes to standard error and the process ends with code 101.
// A second start while the window is open brings that window forward and gives 0.
int run_desktop_shell(int argc, char** argv, AppHandle& app, const std::function<void()>& setup);

}  // namespace varqesh::desktop
