// The page's command contract (dispatch/contract.h) against its checked-in copy, and what it writes
// for the C++ types a command takes and answers.
//
// A change to the commands or to a record's fields writes the contract again (as the build's target
// command_contract does):
//
//   VARQESH_UPDATE_GOLDEN=1 build/tests/varqesh_tests --gtest_filter='CommandContract.*'
//
// then the change of ui/src/contract/commands.ts is reviewed like any other, and the page's type
// check (npm test in ui/) finds every call it breaks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/record_fields.h"
#include "dispatch/command.h"
#include "dispatch/contract.h"
#include "dispatch/page_vocabulary.h"
#include "dispatch/registry.h"
#include "records/reader.h"
#include "support/temp_home.h"

namespace varqesh {
namespace {

const char* const kCheckedInContract = VARQESH_SOURCE_DIR "/../ui/src/contract/commands.ts";

TEST(CommandContract, CheckedInDeclarationIsWhatTheProgramWrites) {
  const std::string contract = command_contract(CommandTable::global());
  if (const char* update = std::getenv("VARQESH_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(kCheckedInContract, std::ios::binary) << contract;
    GTEST_SKIP() << "wrote " << kCheckedInContract;
  }
  EXPECT_EQ(contract, testing::read_text_file(kCheckedInContract))
      << "the declared commands differ from ui/src/contract/commands.ts (see this file's top)";
}

// Every command's parameters and answer are typed: a command whose parameters or answer the
// contract would type `unknown` is a call of the page that its type check cannot hold to the
// program. A record whose JSON form is written by hand (no field table), or a text or a raw Json
// whose shape its declaration does not name (.answers<...>()), shows up here.
TEST(CommandContract, NoCommandIsUntyped) {
  EXPECT_EQ(untyped_commands(CommandTable::global()), std::vector<std::string>{});
}

struct ProbeNested {
  static constexpr const char* ts_name = "ProbeNested";
  std::string label;
  static const RecordTable<ProbeNested>& table() {
    static const RecordTable<ProbeNested> t({field<&ProbeNested::label>("label")});
    return t;
  }
  Json to_json() const { return table().to_json(*this); }
};

std::vector<ProbeNested> no_nested(std::optional<std::string>) { return {}; }

struct ProbeRow {
  static constexpr const char* ts_name = "ProbeRow";
  int64_t id = 0;
  std::optional<std::string> note;
  bool done = false;
  std::vector<ProbeNested> parts;
  std::vector<std::string> tags;
  static const RecordTable<ProbeRow>& table() {
    using R = ProbeRow;
    static const RecordTable<R> t({field<&R::id>("id"), field<&R::note>("note"), flag32_field<&R::done>("done"),
                                   parsed_field<&R::parts, &no_nested>("parts"), computed<&R::tags>("tags")});
    return t;
  }
  Json to_json() const { return table().to_json(*this); }
};

struct ProbeInput {
  static constexpr std::string_view record_name = "ProbeInput";
  std::string name;
  std::optional<int64_t> limit;
  std::vector<int64_t> ids;
  static ProbeInput read(RecordReader& r) {
    ProbeInput v;
    v.name = r.required<std::string>("name");
    v.limit = r.optional<int64_t>("limit");
    v.ids = r.defaulted<std::vector<int64_t>>("ids");
    return v;
  }
};

std::string contract_of(std::vector<CommandEntry> entries) {
  CommandTable table;
  for (CommandEntry& e : entries) table.add(std::move(e));
  return command_contract(table);
}

// A command's entry: its kind, LAN side, parameters (a std::optional one may be left out) and the
// answer its body's return type gives; the records it names declared once, from their field tables
// and read functions, each member typed from its C++ type.
TEST(CommandContract, TypesFollowTheDeclaration) {
  const std::string contract = contract_of({
      async_command(
          "probe_add", [](AppHandle&, const ProbeInput&) { return int64_t{1}; }, param<ProbeInput>("probe"))
          .lan("probes.manage"),
      async_command(
          "probe_rows", [](AppHandle&, std::optional<int64_t>) { return std::vector<ProbeRow>{}; },
          param<std::optional<int64_t>>("limit"))
          .local_only(),
      sync_command(
          "probe_one", [](AppHandle&, int64_t, bool) { return std::optional<ProbeRow>{}; }, param<int64_t>("id"),
          param<bool>("hardDelete").lan_default(false))
          .lan_open(),
      async_command("probe_clear", [](AppHandle&) {}),
      async_command("probe_text", [](AppHandle&) { return JsonText{"[]"}; }).answers<TsPageOf<ProbeRow>>(),
  });
  for (const char* part : {
           "export interface ProbeInput {\n  name: string;\n  limit?: number | null;\n  ids?: number[];\n}\n",
           "export interface ProbeNested {\n  label: string;\n}\n",
           "export interface ProbeRow {\n  id: number;\n  note: string | null;\n  done: boolean;\n"
           "  parts: ProbeNested[];\n  tags: string[];\n}\n",
           "  probe_add: {\n    kind: 'async';\n    lan: 'probes.manage:wrapper';\n    params: { probe: ProbeInput };\n"
           "    result: number;\n  };\n",
           "  probe_clear: {\n    kind: 'async';\n    lan: '-';\n    params: Record<string, never>;\n"
           "    result: null;\n  };\n",
           "  probe_one: {\n    kind: 'sync';\n    lan: 'open:params[hard_delete=false]';\n"
           "    params: { id: number; hardDelete: boolean };\n    result: ProbeRow | null;\n  };\n",
           "  probe_rows: {\n    kind: 'async';\n    lan: 'local';\n    params: { limit?: number | null };\n"
           "    result: ProbeRow[];\n  };\n",
           "    result: { rows: ProbeRow[]; total: number };\n",
           "export const localOnlyCommands = [\n  'probe_rows',\n] as const;\n",
           "export const unservedCommands = [\n  'probe_clear',\n  'probe_text',\n] as const;\n",
       }) {
    EXPECT_NE(contract.find(part), std::string::npos) << part << "\nnot in\n" << contract;
  }
}

// The events, with their payloads' records declared among the others, the setting keys with the
// form of their texts, and the shell's plugin calls follow the commands.
TEST(CommandContract, EventsSettingKeysAndPluginCallsFollowTheirTables) {
  PageVocabulary vocabulary;
  vocabulary.add_event(page_event(PageEvent<ProbeNested>{"probe-done"}));
  vocabulary.add_setting({"probe_text"});
  vocabulary.add_setting({"probe_switch", SettingForm::Flag});
  const std::string contract = command_contract(CommandTable{}, vocabulary);
  for (const char* part : {
           "export interface ProbeNested {\n  label: string;\n}\n",
           "export interface EventPayloads {\n  'probe-done': ProbeNested;\n}\n\nexport type EventName = keyof "
           "EventPayloads;\n",
           "export const settingKeys = [\n  'probe_switch',\n  'probe_text',\n] as const;\n\n"
           "export type SettingKey = (typeof settingKeys)[number];\n\n"
           "export interface SettingValues {\n  probe_switch: 'true' | 'false';\n  probe_text: string;\n}\n",
           "  'plugin:shell|open': { args: { path: string }; result: null };\n",
           "  'plugin:webview|set_webview_zoom': { args: { label?: string; value: number }; result: null };\n",
           "  'plugin:window|is_maximized': { args: { label?: string }; result: boolean };\n",
       }) {
    EXPECT_NE(contract.find(part), std::string::npos) << part << "\nnot in\n" << contract;
  }
  // A name is declared once.
  EXPECT_THROW(vocabulary.add_event(page_event(PageEvent<ProbeRow>{"probe-done"})), std::logic_error);
  EXPECT_THROW(vocabulary.add_setting({"probe_text", SettingForm::Flag}), std::logic_error);
}

// A body that writes its own text, or answers a raw value, is untyped until its declaration names
// the shape; so is a record the contract has no description of.
TEST(CommandContract, UnnamedShapesAreUntyped) {
  struct Opaque {
    int64_t n = 0;
    Json to_json() const { return Json{{"n", n}}; }
  };
  CommandTable table;
  table.add(async_command("probe_json", [](AppHandle&) { return Json::object(); }));
  table.add(async_command("probe_text", [](AppHandle&) { return JsonText{"[]"}; }));
  table.add(async_command("probe_named", [](AppHandle&) { return JsonText{"[]"}; }).answers<TsListOf<ProbeRow>>());
  table.add(async_command("probe_opaque", [](AppHandle&) { return Opaque{}; }));
  table.add(async_command(
      "probe_takes", [](AppHandle&, const Json&) {}, param<Json>("value")));
  EXPECT_EQ(untyped_commands(table),
            (std::vector<std::string>{"probe_json", "probe_opaque", "probe_takes", "probe_text"}));
}

}  // namespace
}  // namespace varqesh
