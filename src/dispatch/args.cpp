// The texts of a failed argument decoding, and the lookup of an argument by its key.
#include "dispatch/args.h"

namespace varqesh {

// Scans for an exact key and returns a pointer into the caller's JSON; the missing-key and bytes
// texts become the reason inside invalid_args_text.
const Json* find_arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  for (auto it = args.begin(); it != args.end(); ++it) {
    // A member holding null still gives a non-null pointer, unlike an absent key.
    if (it.key() == key) return &it.value();
  }
  return nullptr;
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += reason;
  return out;
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  std::string out = "command ";
  out += command;
  out += " missing required key ";
  out += key;
  return out;
}

// decode_arg checks for bytes before find_arg, which would report every key absent and let
// optionals pass as none.
std::string bytes_payload_text(std::string_view command, std::string_view key) {
  std::string out = "command ";
  out += command;
  out += " expected a value for key ";
  out += key;
  out += " but the IPC call used a bytes payload";
  return out;
}

}  // namespace varqesh
