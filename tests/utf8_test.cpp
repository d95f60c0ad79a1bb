// The UTF-8 scanner that every UTF-8 check, repair and description of the program reads: what it
// finds at a position, and the two ways of replacing what is not well-formed (one U+FFFD per
// ill-formed stretch for paths from the system, one per byte for page addresses).
#include <gtest/gtest.h>

#include <string>

#include "util/utf8.h"

namespace varqesh {
namespace {

TEST(Utf8, ScanFindsTheCharacterOrTheIllFormedStretch) {
  const struct {
    const char* bytes;
    bool well_formed;
    char32_t code_point;
    size_t length;
    bool truncated;
  } cases[] = {
      {"A", true, 0x41, 1, false},
      {"\xC3\xA9", true, 0xE9, 2, false},
      {"\xE2\x80\x8C", true, 0x200C, 3, false},
      {"\xF0\x9F\x98\x80", true, 0x1F600, 4, false},
      {"\x80", false, 0, 1, false},              // a continuation byte alone
      {"\xC0\x80", false, 0, 1, false},          // overlong lead
      {"\xE0\x80\x80", false, 0, 1, false},      // overlong: second byte below A0
      {"\xED\xA0\x80", false, 0, 1, false},      // a surrogate
      {"\xF4\x90\x80\x80", false, 0, 1, false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", false, 0, 1, false},  // no such lead
      {"\xE2\x82"
       "A",
       false, 0, 2, false},             // a good start cut by another character
      {"\xE2\x82", false, 0, 2, true},  // the text ends inside the character
      {"\xF0\x9F\x98", false, 0, 3, true},
  };
  for (const auto& c : cases) {
    const Utf8Scan scan = scan_utf8(c.bytes, 0);
    EXPECT_EQ(scan.well_formed, c.well_formed) << c.bytes;
    if (c.well_formed) {
      EXPECT_EQ(scan.code_point, c.code_point) << c.bytes;
    }
    EXPECT_EQ(scan.length, c.length) << c.bytes;
    EXPECT_EQ(scan.truncated, c.truncated) << c.bytes;
  }
}

TEST(Utf8, ReplacementByStretchOrByByte) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string bytes;
    std::string each_stretch;
    std::string each_byte;
  } cases[] = {
      {"plain \xD9\x85", "plain \xD9\x85", "plain \xD9\x85"},
      {"a\xE2\x82"
       "b",
       "a" + r + "b", "a" + r + r + "b"},
      {"a\xFF"
       "b",
       "a" + r + "b", "a" + r + "b"},
      {"\xC0\x80", r + r, r + r},
      {"x\xF0\x9F\x98", "x" + r, "x" + r + r + r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replace_invalid_utf8(c.bytes, Utf8Replacement::EachStretch), c.each_stretch) << c.bytes;
    EXPECT_EQ(replace_invalid_utf8(c.bytes, Utf8Replacement::EachByte), c.each_byte) << c.bytes;
  }
}

}  // namespace
}  // namespace varqesh
