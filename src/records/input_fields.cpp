// The parts of the input tables that do not depend on the record: the checks made when a table is
// built, and the stored forms many inputs share.
#include "records/input_fields.h"

#include <cstring>

#include "util/text.h"

namespace varqesh {

namespace input_fields_detail {

void check_distinct(const std::vector<const char*>& names, const char* what) {
  for (size_t i = 0; i < names.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (std::strcmp(names[i], names[j]) == 0) {
        throw std::logic_error(std::string("an input record has two fields of the ") + what + " " + names[i]);
      }
    }
  }
}

void throw_not_storable(const char* key) {
  throw std::logic_error(std::string("the input field ") + key +
                         " has no column type: give it a store function, or leave it unstored");
}

void throw_not_an_amount(const char* key) {
  throw std::logic_error(std::string("the input field ") + key + " holds no integer: it is no amount");
}

}  // namespace input_fields_detail

SqlValue store_trimmed(const std::string& text) { return trim_unicode_whitespace(text); }

SqlValue store_cleaned(const std::optional<std::string>& text) { return normalize_optional_text(text); }

}  // namespace varqesh
