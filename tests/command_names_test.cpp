// The program's command table: its names, LAN sides and bodies, and the decoding of every command's
// parameters. The table's own content (each command's kind, LAN side and form, parameter keys and
// types) is held by the page's command contract, ui/src/contract/commands.ts
// (command_contract_test.cpp).
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "dispatch/command.h"
#include "dispatch/dispatcher.h"
#include "dispatch/registry.h"
#include "support/temp_home.h"

namespace varqesh {
namespace {

// What the contract cannot show: each name once and of a bounded length. Only the contact-ledger
// commands and force_exit are declared sync (run in place on the calling thread). The calendar
// commands are async on purpose: a command run in place runs on the window's main loop, and one
// waiting there for the book's lock would freeze the window, so they run on the worker pool like the
// rest.
TEST(CommandNames, DeclaredNamesAreUniqueAndBounded) {
  std::set<std::string> names;
  for (const CommandEntry* entry : CommandTable::global().all()) {
    EXPECT_TRUE(names.insert(entry->name).second) << entry->name << " twice";
    EXPECT_TRUE(entry->name.size() >= 5 && entry->name.size() <= 39) << entry->name;
  }
}

// A served command has a LAN body, and a LAN key exactly when its parameter form takes one. Each
// command's own side and form are in the contract.
TEST(CommandNames, LanSides) {
  for (const CommandEntry* entry : CommandTable::global().all()) {
    if (entry->lan_side != LanSide::Served) continue;
    EXPECT_TRUE(static_cast<bool>(entry->lan_fn)) << entry->name;
    EXPECT_EQ(entry->lan_key.empty(), entry->lan_form == LanParamForm::None || entry->lan_form == LanParamForm::Params)
        << entry->name;
  }
  // The login route signs in; opening a file would open it on the server PC's screen.
  for (const char* name : {"open_attachment", "login"}) {
    ASSERT_NE(CommandTable::global().find(name), nullptr) << name;
    EXPECT_EQ(CommandTable::global().find(name)->lan_side, LanSide::Unserved) << name;
  }
  EXPECT_EQ(CommandTable::global().find("clear_all_data")->lan_side, LanSide::LocalOnly);
  ASSERT_NE(CommandTable::global().find("delete_user"), nullptr);
  EXPECT_EQ(CommandTable::global().find("delete_user")->lan_key, "user_id");
}

// A declaration that cannot be served as it says stops the program as it starts, rather than
// answering LAN clients wrongly: a dialog (it answers from a callback) declared served, and a LAN
// default outside a parameter set.
TEST(CommandNames, ADeclarationTheLanCannotServeIsAProgramError) {
  CommandTable table;
  auto dialog = [](AppHandle&, ReplyFn done) { done(Reply(true, nullptr, {})); };
  EXPECT_THROW(table.add(deferred_command("probe_dialog", dialog).lan_open()), std::logic_error);
  EXPECT_NO_THROW(table.add(deferred_command("probe_local_dialog", dialog).local_only()));
  auto body = [](AppHandle&, bool) {};
  EXPECT_THROW(async_command("probe_single", body, param<bool>("flag").lan_default(false)), std::logic_error);
  const CommandEntry set = async_command(
                               "probe_set", [](AppHandle&, int64_t, bool) {}, param<int64_t>("id"),
                               param<bool>("hardDelete").lan_default(false))
                               .lan_open();
  EXPECT_EQ(set.lan_defaults, "hard_delete=false");
  EXPECT_EQ(table.find("probe_dialog"), nullptr);
}

TEST(CommandNames, EveryDeclaredCommandHasOneBody) {
  for (const CommandEntry* entry : CommandTable::global().all()) {
    EXPECT_TRUE(static_cast<bool>(entry->fn) != static_cast<bool>(entry->deferred))
        << entry->name << " needs exactly one of a function and a deferred function";
  }
}

}  // namespace
}  // namespace varqesh

namespace varqesh {
namespace {

// What a decoding failure names: the key and the reason of
// "invalid args `{key}` for command `{command}`: {reason}", for the command's own name.
struct Named {
  std::string key;
  std::string reason;
};

std::optional<Named> named_failure(const std::string& command, const Reply& r) {
  const std::string head = "invalid args `";
  const std::string mid = "` for command `" + command + "`: ";
  if (r.ok || r.error.rfind(head, 0) != 0) return std::nullopt;
  const size_t at = r.error.find(mid, head.size());
  if (at == std::string::npos) return std::nullopt;
  return Named{r.error.substr(head.size(), at - head.size()), r.error.substr(at + mid.size())};
}

class CommandArguments : public testing::BookTest {};

// Parameters whose record has no required field, so that an empty object reads as a record: for
// them the value no type takes is a one-element array whose element no first field takes.
bool reads_an_empty_object(const std::string& command, const std::string& key) {
  return key == "query" &&
         (command == "get_expenses_page" || command == "get_incomes_page" || command == "get_contacts_page");
}

// Every registered command decodes its parameters in their declared order, under their declared
// keys, and names itself in the texts. An object is a value that no parameter type takes (a record
// reads it and misses its first field), so with the keys before position k left out and those from
// k on holding an object, the failure must name the first required key before k, or else key k.
TEST_F(CommandArguments, DecodedInDeclaredOrder) {
  for (const CommandEntry* entry : CommandTable::global().all()) {
    const std::vector<std::string>& params = entry->params;
    std::optional<size_t> first_required;  // learnt from the missing-key answers
    for (size_t k = 0; k < params.size(); ++k) {
      Json args = Json::object();
      for (size_t i = k; i < params.size(); ++i)
        args[params[i]] =
            reads_an_empty_object(entry->name, params[i]) ? Json::array({Json::object()}) : Json::object();
      const Reply r = run_command_blocking(app_, entry->name, args);
      const auto named = named_failure(entry->name, r);
      ASSERT_TRUE(named.has_value()) << entry->name << " with " << args.dump() << ": "
                                     << (r.ok ? r.value.dump() : r.error);
      const std::string missing = "command " + entry->name + " missing required key ";
      if (first_required) {
        EXPECT_EQ(named->key, params[*first_required]) << entry->name << " with " << args.dump();
        EXPECT_EQ(named->reason, missing + named->key) << entry->name;
      } else if (k > 0 && named->key == params[k - 1]) {
        EXPECT_EQ(named->reason, missing + named->key) << entry->name;
        first_required = k - 1;
      } else {
        EXPECT_EQ(named->key, params[k]) << entry->name << " with " << args.dump();
        EXPECT_NE(named->reason.rfind("command ", 0), 0u) << entry->name << ": " << named->reason;
      }
    }
  }
}

}  // namespace
}  // namespace varqesh
