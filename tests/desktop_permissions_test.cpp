// The page's permissions: the plugin commands the page may call, and the refusal of everything else.
#include <gtest/gtest.h>

#include "desktop/permissions.h"

namespace varqesh::desktop {
namespace {

// Checks check_page_permission and the table behind it. The function takes a command name, a
// window label and whether the page is our own, and gives back an empty optional for a grant or
// the refusal text otherwise. The first test varies the name alone, the second varies the label
// and the page, and the third looks at the table and at how plugin names are told from other
// commands. The tests share no state, so their order does not matter.
TEST(DesktopPermissions, PluginCommandsAgainstTheTable) {
  struct Case {
    const char* name;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:window|close", false},
      {"plugin:window|destroy", true},
      {"plugin:window|title", true},
      {"plugin:window|is_maximized", true},
      {"plugin:window|internal_toggle_maximize", true},
      {"plugin:window|set_title", false},
      {"plugin:window|maximize", false},
      {"plugin:window|set_size", false},
      {"plugin:window|create", false},
      {"plugin:event|listen", true},
      {"plugin:event|unlisten", true},
      {"plugin:event|emit", true},
      {"plugin:webview|set_webview_zoom", true},
      {"plugin:webview|create_webview_window", false},
      {"plugin:webview|print", false},
      {"plugin:shell|open", true},
      {"plugin:shell|execute", false},
      {"plugin:shell|spawn", false},
      {"plugin:shell|kill", false},
      {"plugin:shell|stdin_write", false},
      {"plugin:sql|load", true},
      {"plugin:sql|select", true},
      {"plugin:sql|close", true},
      {"plugin:sql|execute", false},
      {"plugin:dialog|message", true},
      {"plugin:dialog|confirm", true},
      {"plugin:dialog|ask", true},
      {"plugin:dialog|open", true},
      {"plugin:dialog|save", true},
      {"plugin:app|version", true},
      {"plugin:app|app_hide", false},
      {"plugin:menu|popup", true},
      {"plugin:fs|read_file", false},  // no such plugin
      {"plugin:shell|Open", false},    // names match exactly
      {"plugin:shell|open ", false},
      {"plugin:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The label and the page flag are the granted ones in every row, so the name alone decides the
    // result.
    const auto refusal = check_page_permission(c.name, kMainWindowLabel, true);
    EXPECT_EQ(!refusal.has_value(), c.allowed);
    if (refusal) {
      // The refusal repeats the name exactly as it was sent: the row with a trailing space expects
      // two spaces before "not allowed".
      EXPECT_EQ(*refusal, std::string("Command ") + c.name + " not allowed by ACL");
    }
  }
}

// The same granted command is asked three times. It passes with the label "main" and our own page,
// and changing either of the two alone is enough for a refusal.
TEST(DesktopPermissions, OnlyOurOwnPageInAWindowIsGranted) {
  EXPECT_TRUE(check_page_permission("plugin:shell|open", "main", true) == std::nullopt);
  EXPECT_EQ(check_page_permission("plugin:shell|open", "main", false), "Command plugin:shell|open not allowed by ACL");
  EXPECT_TRUE(check_page_permission("plugin:shell|open", "", true).has_value());
}

TEST(DesktopPermissions, TableHoldsTheGrantedCommandsOnly) {
  // The count is exact, so granting or withdrawing a command means changing this number as well as
  // the table.
  EXPECT_EQ(allowed_plugin_commands().size(), 99u);
  // Being a plugin command says nothing about being granted: plugin:window|close counts as one
  // here although the page is refused it.
  EXPECT_TRUE(is_plugin_command("plugin:window|close"));
  EXPECT_FALSE(is_plugin_command("get_expenses"));
  EXPECT_FALSE(is_plugin_command("force_exit"));
}

}  // namespace
}  // namespace varqesh::desktop
