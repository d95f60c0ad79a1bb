// The page's vocabularies beside its commands, for the command contract (dispatch/contract.h): the
// events the back end sends the page, each with the record its payload is, and the keys of the book's
// settings that the program and its page know, each with the form of its text. Each area registers
// its events with a VocabularyRegistrar in its commands.cpp, as it registers its commands; the
// settings area registers the one table of setting keys. The shell's own plugin calls are a table of
// their own (dispatch/plugin_calls.h).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/services.h"
#include "util/ts_type.h"

namespace varqesh {

// An event as the contract declares it: its name and its payload's TypeScript type.
struct EventEntry {
  std::string name;
  TsTypeFn payload_type;
};

template <class Payload>
EventEntry page_event(const PageEvent<Payload>& event) {
  return EventEntry{event.name, &ts_type<Payload>};
}

// The form of a setting's stored text: any text, or a switch stored as "true" or "false".
enum class SettingForm { Text, Flag };

struct SettingKeyEntry {
  std::string key;
  SettingForm form = SettingForm::Text;
};

class PageVocabulary {
 public:
  // The program's one set, filled during static initialisation.
  static PageVocabulary& global();

  // An event or a key named twice is a program error: std::logic_error while the program starts.
  void add_event(EventEntry entry);
  void add_setting(SettingKeyEntry entry);

  // By name, in byte order.
  const std::map<std::string, EventEntry>& events() const { return events_; }
  const std::map<std::string, SettingKeyEntry>& settings() const { return settings_; }

 private:
  std::map<std::string, EventEntry> events_;
  std::map<std::string, SettingKeyEntry> settings_;
};

// Registers an area's events and setting keys when the program starts:
//   const VocabularyRegistrar backup_vocabulary({page_event(kBackupProgressEvent)});
struct VocabularyRegistrar {
  explicit VocabularyRegistrar(std::vector<EventEntry> events, std::vector<SettingKeyEntry> settings = {}) {
    for (EventEntry& e : events) PageVocabulary::global().add_event(std::move(e));
    for (SettingKeyEntry& s : settings) PageVocabulary::global().add_setting(std::move(s));
  }
};

}  // namespace varqesh
