// The page's command contract: one TypeScript declaration of every command the page may call, written
// from the command table (names, kinds, LAN sides, parameters and their types, answers) and the record
// tables (the records' members and types), so the page never declares a command or a record by hand;
// beside them the events it hears, the setting keys it names and the shell's plugin calls.
// The build writes it to ui/src/contract/commands.ts (the varqesh_contract tool); a unit test holds
// the checked-in copy to what the program writes, byte for byte.
#pragma once

#include <string>
#include <vector>

#include "dispatch/page_vocabulary.h"
#include "dispatch/registry.h"

namespace varqesh {

// Where the checked-in declaration lives, from the repository's top, and how to write it again.
inline constexpr const char* kContractPath = "ui/src/contract/commands.ts";
inline constexpr const char* kContractRegenerate =
    "VARQESH_UPDATE_GOLDEN=1 build/tests/varqesh_tests --gtest_filter='CommandContract.*'";

// The declaration of every command of `table`, in byte order of the names, with every record they
// take or answer declared once, by name:
//   export interface Commands {
//     add_expense: { kind: 'async'; lan: 'cashflow.manage:wrapper'; params: { expense: ExpenseInput };
//                    result: number };
//   ...
// and the lists of local-only and unserved commands the page keeps on this PC or sends nowhere;
// then the events of `vocabulary` with their payloads, its setting keys with the form of their
// texts, and the shell's plugin calls (dispatch/plugin_calls.h) with their arguments and answers.
std::string command_contract(const CommandTable& table, const PageVocabulary& vocabulary = PageVocabulary::global());

// The commands of `table` whose parameters or answer are, or hold, `unknown` in the declaration.
std::vector<std::string> untyped_commands(const CommandTable& table);

}  // namespace varqesh
