// The page's events and setting keys, as the areas register them.
#include "dispatch/page_vocabulary.h"

#include <stdexcept>

namespace varqesh {

PageVocabulary& PageVocabulary::global() {
  static PageVocabulary vocabulary;
  return vocabulary;
}

void PageVocabulary::add_event(EventEntry entry) {
  const std::string name = entry.name;
  if (!events_.try_emplace(name, std::move(entry)).second) throw std::logic_error("event registered twice: " + name);
}

void PageVocabulary::add_setting(SettingKeyEntry entry) {
  const std::string key = entry.key;
  if (!settings_.try_emplace(key, std::move(entry)).second)
    throw std::logic_error("setting key registered twice: " + key);
}

}  // namespace varqesh
