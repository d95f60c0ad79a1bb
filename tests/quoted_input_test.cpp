// Error texts that quote what was sent quote at most 200 characters of it, marked as cut: a name or a
// type of megabytes never comes back as a text of megabytes, on the desktop channel and the LAN
// alike, and no character is cut in two.
#include <gtest/gtest.h>

#include <string>

#include "areas/auth/current_user.h"
#include "desktop/permissions.h"
#include "dispatch/dispatcher.h"
#include "server/lan_dispatch.h"
#include "support/temp_home.h"
#include "support/users.h"
#include "util/text.h"

namespace varqesh {
namespace {

// Tests the cut of quoted text at two levels: quoted_input is called on worked strings, then
// desktop and LAN calls are made with one huge text and their error texts compared in full. The
// second test needs a book from the BookTest fixture, and a user row for the LAN calls. Expected
// texts are exact, so a change to the limit, the mark or the wording around the quote fails here.
TEST(QuotedInput, AtMost200CharactersThenTheCutMark) {
  const std::string persian = "هزینه";  // five characters of two bytes each
  struct Case {
    const char* what;
    std::string input;
    std::string quoted;
  };
  const Case cases[] = {
      {"short", "get_tags", "get_tags"},
      {"exactly 200", std::string(200, 'x'), std::string(200, 'x')},
      {"201", std::string(201, 'x'), std::string(200, 'x') + "…"},
      {"characters, not bytes",
       [&] {
         // 41 repeats make 205 characters in 410 bytes, so a limit counted in bytes would cut far
         // too early.
         std::string s;
         for (int i = 0; i < 41; ++i) s += persian;
         return s;
       }(),
       [&] {
         // 40 repeats are exactly the 200 characters kept; the mark comes on top of them.
         std::string s;
         for (int i = 0; i < 40; ++i) s += persian;
         return s + "…";
       }()},
      {"a character across the cut stays whole", std::string(199, 'x') + "😀" + "y", std::string(199, 'x') + "😀" + "…"},
      {"an ill-formed byte counts as one", std::string(150, '\xff') + std::string(100, 'a'),
       std::string(150, '\xff') + std::string(50, 'a') + "…"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_input(c.input), c.quoted) << c.what;
}

class QuotedInputTextsTest : public testing::BookTest {};

TEST_F(QuotedInputTextsTest, EveryTextThatQuotesARequestCutsIt) {
  const std::string huge(5 << 20, 'a');
  const std::string cut = std::string(200, 'a') + "…";
  const int64_t admin = testing::add_user_row(conn(), "boss", {testing::kAdminRole});
  const auto lan = [&](const std::string& command, const Json& payload) {
    // lan_dispatch takes no user argument, so the scope must be alive during the call; it ends
    // when the lambda returns, before the next case.
    RemoteUserScope scope(admin);
    return lan_dispatch(app_, command, payload).error;
  };
  struct Case {
    const char* what;
    std::string error;
    std::string expected;
  };
  // The commands run while this array is built, before any comparison. In the plugin case the 7
  // characters of "plugin:" count towards the limit, which leaves 193 for the rest.
  const Case cases[] = {
      {"a desktop command's name", run_command_blocking(app_, huge, Json::object()).error,
       "Command " + cut + " not found"},
      {"a shell plugin's name", desktop::check_page_permission("plugin:" + huge, "main", true).value_or(""),
       "Command plugin:" + std::string(193, 'a') + "… not allowed by ACL"},
      {"a LAN command's name", lan(huge, nullptr), "Unknown command: " + cut},
      {"a desktop argument's value", run_command_blocking(app_, "delete_expense", Json{{"id", huge}}).error,
       "invalid args `id` for command `delete_expense`: invalid type: string \"" + cut + "\", expected i64"},
      {"a LAN parameter's value", lan("delete_expense", Json{{"id", huge}}),
       "Invalid param (id): invalid type: string \"" + cut + "\", expected i64"},
      {"an attachment's entity type", lan("get_attachment_counts", Json{{"entity_type", huge}}),
       "نوع پیوست نامعتبر است: " + cut},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, c.expected) << c.what;
}

}  // namespace
}  // namespace varqesh
