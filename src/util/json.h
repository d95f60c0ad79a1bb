// JSON values crossing the command channel. Records keep their declared key order on the desktop
// channel, so the ordered flavour is the program's one JSON type.
#pragma once

#include <nlohmann/json.hpp>

namespace varqesh {
using Json = nlohmann::ordered_json;
}
