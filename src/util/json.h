// JSON values crossing the command channel. Records keep their declared key order on the desktop
// channel, so the ordered flavour is the program's one JSON type. Every record's JSON form is
// written with the two helpers below.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

namespace varqesh {

using Json = nlohmann::ordered_json;

// An absent value as JSON null, a present one as itself.
template <class T>
Json json_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// A list of records as a JSON array of their JSON forms (each one's to_json()), in list order: the
// program's one list writer, for command answers and for records that hold lists of records.
template <class Records>
Json json_array(const Records& records) {
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(records.size());
  for (const auto& record : records) out.push_back(record.to_json());
  return out;
}

}  // namespace varqesh
