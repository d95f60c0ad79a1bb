// The LAN channel's side of the command records: the payload's key rewriting, the JSON value form of
// result records (keys in ascending byte order at every depth), and the four ways a LAN command reads
// its parameters out of the payload, each with its own failure prefix.
#include "dispatch/lan_params.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "util/utf8.h"

namespace varqesh {

namespace {

// Characters with the Unicode Uppercase property (Lu and Other_Uppercase), as runs
// {first, last, step}: a run holds first, first + step, ... up to last.
struct UpperRun {
  char32_t first;
  char32_t last;
  unsigned step;
};

constexpr UpperRun kUpperRuns[] = {
    {0x41, 0x5A, 1},       {0xC0, 0xD6, 1},       {0xD8, 0xDE, 1},       {0x100, 0x136, 2},     {0x139, 0x147, 2},
    {0x14A, 0x178, 2},     {0x179, 0x17D, 2},     {0x181, 0x182, 1},     {0x184, 0x186, 2},     {0x187, 0x189, 2},
    {0x18A, 0x18B, 1},     {0x18E, 0x191, 1},     {0x193, 0x194, 1},     {0x196, 0x198, 1},     {0x19C, 0x19D, 1},
    {0x19F, 0x1A0, 1},     {0x1A2, 0x1A6, 2},     {0x1A7, 0x1A9, 2},     {0x1AC, 0x1AE, 2},     {0x1AF, 0x1B1, 2},
    {0x1B2, 0x1B3, 1},     {0x1B5, 0x1B7, 2},     {0x1B8, 0x1B8, 1},     {0x1BC, 0x1BC, 1},     {0x1C4, 0x1C4, 1},
    {0x1C7, 0x1C7, 1},     {0x1CA, 0x1CA, 1},     {0x1CD, 0x1DB, 2},     {0x1DE, 0x1EE, 2},     {0x1F1, 0x1F1, 1},
    {0x1F4, 0x1F6, 2},     {0x1F7, 0x1F8, 1},     {0x1FA, 0x232, 2},     {0x23A, 0x23B, 1},     {0x23D, 0x23E, 1},
    {0x241, 0x243, 2},     {0x244, 0x246, 1},     {0x248, 0x24E, 2},     {0x370, 0x372, 2},     {0x376, 0x376, 1},
    {0x37F, 0x37F, 1},     {0x386, 0x388, 2},     {0x389, 0x38A, 1},     {0x38C, 0x38E, 2},     {0x38F, 0x391, 2},
    {0x392, 0x3A1, 1},     {0x3A3, 0x3AB, 1},     {0x3CF, 0x3CF, 1},     {0x3D2, 0x3D4, 1},     {0x3D8, 0x3EE, 2},
    {0x3F4, 0x3F4, 1},     {0x3F7, 0x3F9, 2},     {0x3FA, 0x3FA, 1},     {0x3FD, 0x42F, 1},     {0x460, 0x480, 2},
    {0x48A, 0x4C0, 2},     {0x4C1, 0x4CD, 2},     {0x4D0, 0x52E, 2},     {0x531, 0x556, 1},     {0x10A0, 0x10C5, 1},
    {0x10C7, 0x10C7, 1},   {0x10CD, 0x10CD, 1},   {0x13A0, 0x13F5, 1},   {0x1C90, 0x1CBA, 1},   {0x1CBD, 0x1CBF, 1},
    {0x1E00, 0x1E94, 2},   {0x1E9E, 0x1EFE, 2},   {0x1F08, 0x1F0F, 1},   {0x1F18, 0x1F1D, 1},   {0x1F28, 0x1F2F, 1},
    {0x1F38, 0x1F3F, 1},   {0x1F48, 0x1F4D, 1},   {0x1F59, 0x1F5F, 2},   {0x1F68, 0x1F6F, 1},   {0x1FB8, 0x1FBB, 1},
    {0x1FC8, 0x1FCB, 1},   {0x1FD8, 0x1FDB, 1},   {0x1FE8, 0x1FEC, 1},   {0x1FF8, 0x1FFB, 1},   {0x2102, 0x2102, 1},
    {0x2107, 0x2107, 1},   {0x210B, 0x210D, 1},   {0x2110, 0x2112, 1},   {0x2115, 0x2115, 1},   {0x2119, 0x211D, 1},
    {0x2124, 0x212A, 2},   {0x212B, 0x212D, 1},   {0x2130, 0x2133, 1},   {0x213E, 0x213F, 1},   {0x2145, 0x2145, 1},
    {0x2160, 0x216F, 1},   {0x2183, 0x2183, 1},   {0x24B6, 0x24CF, 1},   {0x2C00, 0x2C2F, 1},   {0x2C60, 0x2C62, 2},
    {0x2C63, 0x2C64, 1},   {0x2C67, 0x2C6D, 2},   {0x2C6E, 0x2C70, 1},   {0x2C72, 0x2C72, 1},   {0x2C75, 0x2C75, 1},
    {0x2C7E, 0x2C80, 1},   {0x2C82, 0x2CE2, 2},   {0x2CEB, 0x2CED, 2},   {0x2CF2, 0x2CF2, 1},   {0xA640, 0xA66C, 2},
    {0xA680, 0xA69A, 2},   {0xA722, 0xA72E, 2},   {0xA732, 0xA76E, 2},   {0xA779, 0xA77D, 2},   {0xA77E, 0xA786, 2},
    {0xA78B, 0xA78D, 2},   {0xA790, 0xA792, 2},   {0xA796, 0xA7AA, 2},   {0xA7AB, 0xA7AE, 1},   {0xA7B0, 0xA7B4, 1},
    {0xA7B6, 0xA7C4, 2},   {0xA7C5, 0xA7C7, 1},   {0xA7C9, 0xA7C9, 1},   {0xA7D0, 0xA7D0, 1},   {0xA7D6, 0xA7D8, 2},
    {0xA7F5, 0xA7F5, 1},   {0xFF21, 0xFF3A, 1},   {0x10400, 0x10427, 1}, {0x104B0, 0x104D3, 1}, {0x10570, 0x1057A, 1},
    {0x1057C, 0x1058A, 1}, {0x1058C, 0x10592, 1}, {0x10594, 0x10595, 1}, {0x10C80, 0x10CB2, 1}, {0x118A0, 0x118BF, 1},
    {0x16E40, 0x16E5F, 1}, {0x1D400, 0x1D419, 1}, {0x1D434, 0x1D44D, 1}, {0x1D468, 0x1D481, 1}, {0x1D49C, 0x1D49E, 2},
    {0x1D49F, 0x1D49F, 1}, {0x1D4A2, 0x1D4A2, 1}, {0x1D4A5, 0x1D4A6, 1}, {0x1D4A9, 0x1D4AC, 1}, {0x1D4AE, 0x1D4B5, 1},
    {0x1D4D0, 0x1D4E9, 1}, {0x1D504, 0x1D505, 1}, {0x1D507, 0x1D50A, 1}, {0x1D50D, 0x1D514, 1}, {0x1D516, 0x1D51C, 1},
    {0x1D538, 0x1D539, 1}, {0x1D53B, 0x1D53E, 1}, {0x1D540, 0x1D544, 1}, {0x1D546, 0x1D546, 1}, {0x1D54A, 0x1D550, 1},
    {0x1D56C, 0x1D585, 1}, {0x1D5A0, 0x1D5B9, 1}, {0x1D5D4, 0x1D5ED, 1}, {0x1D608, 0x1D621, 1}, {0x1D63C, 0x1D655, 1},
    {0x1D670, 0x1D689, 1}, {0x1D6A8, 0x1D6C0, 1}, {0x1D6E2, 0x1D6FA, 1}, {0x1D71C, 0x1D734, 1}, {0x1D756, 0x1D76E, 1},
    {0x1D790, 0x1D7A8, 1}, {0x1D7CA, 0x1D7CA, 1}, {0x1E900, 0x1E921, 1}, {0x1F130, 0x1F149, 1}, {0x1F150, 0x1F169, 1},
    {0x1F170, 0x1F189, 1},

};

bool is_uppercase(char32_t cp) {
  const auto it = std::upper_bound(std::begin(kUpperRuns), std::end(kUpperRuns), cp,
                                   [](char32_t c, const UpperRun& r) { return c < r.first; });
  if (it == std::begin(kUpperRuns)) return false;
  const UpperRun& run = *(it - 1);
  return cp <= run.last && (cp - run.first) % run.step == 0;
}

}  // namespace

std::string snake_case_key(std::string_view key) {
  std::string out;
  out.reserve(key.size() + 4);
  // Keys come from the JSON reader, which only delivers well-formed UTF-8; a stretch that is not is
  // copied as it is.
  for (size_t i = 0; i < key.size();) {
    const Utf8Scan scan = scan_utf8(key, i);
    const std::string_view character = key.substr(i, scan.length);
    if (scan.well_formed && is_uppercase(scan.code_point)) {
      if (i > 0) out.push_back('_');
      if (scan.code_point <= 'Z') {
        out.push_back(static_cast<char>(scan.code_point - 'A' + 'a'));
      } else {
        out.append(character);  // a non-ASCII capital keeps its case
      }
    } else {
      out.append(character);
    }
    i += scan.length;
  }
  return out;
}

namespace {

// Rebuilds a value with every object's keys in ascending byte order, each key passed through
// `rename`, straight into the new object's members (no map in between, no search per insert). When
// two keys rename to the same key, the one later in byte order as sent (a snake_case key beats its
// camelCase twin) is the one that remains.
template <class Rename>
Json rebuild_sorted(const Json& value, const Rename& rename) {
  if (value.is_array()) {
    Json out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    elements.reserve(value.size());
    for (const Json& element : value) elements.push_back(rebuild_sorted(element, rename));
    return out;
  }
  if (!value.is_object()) return value;
  struct Member {
    std::string key;          // renamed
    const std::string* sent;  // as sent
    const Json* value;
  };
  std::vector<Member> members;
  members.reserve(value.size());
  for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
    members.push_back({rename(key), &key, &member});
  }
  std::sort(members.begin(), members.end(),
            [](const Member& a, const Member& b) { return a.key != b.key ? a.key < b.key : *a.sent < *b.sent; });
  Json out = Json::object();
  // The keys are unique and in order once each run of twins keeps its last: appended as they are.
  auto& object = out.get_ref<Json::object_t&>();
  object.reserve(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
    object.emplace_back(std::move(members[i].key), rebuild_sorted(*members[i].value, rename));
  }
  return out;
}

}  // namespace

Json snake_case_keys(const Json& value) {
  return rebuild_sorted(value, [](const std::string& key) { return snake_case_key(key); });
}

Json to_lan_json(const Json& value) {
  return rebuild_sorted(value, [](const std::string& key) { return key; });
}

std::string invalid_param_prefix(std::string_view key) {
  std::string text = "Invalid param (";
  text.append(key);
  text.append("): ");
  return text;
}

const Json& lan_member_or_null(const Json& payload, std::string_view key) {
  static const Json kNull = nullptr;
  if (!payload.is_object()) return kNull;
  const auto it = payload.find(std::string(key));
  return it == payload.end() ? kNull : *it;
}

}  // namespace varqesh
